#pragma once
// One icon in the notification area: two pictures (frames) and a disabled one, a hint, and the
// mouse actions on it reported as button down, button up, double click and move.
//
// Qt's tray icon only reports "activated" with a reason, and not every tray reports every
// action. Every source therefore ends in one callback that takes the tray's mouse message (as
// the Windows shell reports it), so each action reaches its event the same way whatever the
// tray:
// - an XEmbed tray hands Qt a small widget of its own; its raw mouse events are taken over;
// - a StatusNotifier tray reports reasons only; each becomes the messages of that action;
// - without any tray (the offscreen platform, a desktop without one) the icon keeps its state
//   and tests feed the callback directly.
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QWidget;

namespace traywatch {

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The mouse messages the tray reports, and the message that carries them.
inline constexpr quint32 WM_MOUSEMOVE = 0x200;
inline constexpr quint32 WM_LBUTTONDOWN = 0x201;
inline constexpr quint32 WM_LBUTTONUP = 0x202;
inline constexpr quint32 WM_LBUTTONDBLCLK = 0x203;
inline constexpr quint32 WM_RBUTTONDOWN = 0x204;
inline constexpr quint32 WM_RBUTTONUP = 0x205;
inline constexpr quint32 WM_RBUTTONDBLCLK = 0x206;
inline constexpr quint32 WM_MBUTTONDOWN = 0x207;
inline constexpr quint32 TrayCallbackMessage = 2024;
// Tips of this length or longer are refused.
inline constexpr int MaxHintLength = 64;

using TMouseButtonProc = std::function<void(QObject* sender, TMouseButton button)>;
using TMouseMoveProc = std::function<void(QObject* sender, int x, int y)>;

class TSystemTrayIcon : public QObject {
    Q_OBJECT
public:
    // The icon is not in the notification area until a picture is shown.
    explicit TSystemTrayIcon(QObject* owner);
    ~TSystemTrayIcon() override;

    bool Enabled() const { return m_enabled; }
    // Shows Icon (true) or DisabledIcon (false).
    void setEnabled(bool enabled);
    // Pictures to fill; shown by Enabled and Frame.
    QIcon& Icon() { return m_icon; }
    QIcon& IconA() { return m_iconA; }
    QIcon& DisabledIcon() { return m_disabledIcon; }
    // 0 shows Icon, 1 shows IconA; anything else is ignored.
    void setFrame(int frame);
    // Refused (the old hint stays) when it has MaxHintLength characters or more.
    void setHint(const QString& hint);
    QString Hint() const { return m_hint; }

    TMouseButtonProc OnMouseDown;
    TMouseButtonProc OnMouseUp;
    TMouseButtonProc OnDblClick;
    TMouseMoveProc OnMouseMove;

    // The tray's callback: a message for this icon (wParam = uID) carries a mouse message in
    // lParam, which goes to its event. Other messages and ids are ignored.
    void CallbackHandler(quint32 message, quint32 wParam, quint32 lParam);

    quint32 uID() const { return m_uID; }
    // Whether the icon is in the notification area, and with which picture.
    bool IsShown() const { return m_shown; }
    QIcon ShownIcon() const { return m_shownIcon; }

    // Live icons; the count after construction is the new icon's id.
    static int TrayIconCount();

    // The tray's own icon widget (an XEmbed tray): its raw mouse events become the messages.
    void AttachIconWidget(QWidget* widget);
    // Qt's icon behind this one, for the reasons a StatusNotifier tray reports.
    QSystemTrayIcon* QtIcon() const { return m_qtIcon.get(); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void UpdateTrayIcon(const QIcon& icon);
    void ReasonActivated(QSystemTrayIcon::ActivationReason reason);
    void Deliver(quint32 mouseMessage);
    void FlushPendingPress();
    void WatchForIconWidget();

    QIcon m_icon;
    QIcon m_iconA;
    QIcon m_disabledIcon;
    QIcon m_shownIcon;
    QString m_hint;
    bool m_enabled = true;
    bool m_shown = false;
    quint32 m_uID = 0;
    std::unique_ptr<QSystemTrayIcon> m_qtIcon;
    QPointer<QWidget> m_iconWidget;
    // A press is held back for one turn of the event loop: Qt reports the second press of a
    // double click as a press and then a double click, the tray as the double click alone.
    quint32 m_pendingPress = 0;
};

} // namespace traywatch
