#pragma once
// The main window: the skinned side bar the user keeps on screen while signed on. Its look,
// size, outline and layout come from the active skin; its commands are the skin's painted
// buttons. It docks at the right screen edge, leaving four pixels visible, and closing it
// ends the session and brings the sign-on window back.
#include "skin/skinbuttons.h"
#include "skin/skininfo.h"

#include "session/mainwindowview.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

namespace platform {
class LineServer;
class WindowEndpoint;
}

namespace hubdesk {

class BuddyMenu;
class BuddyView;
class Heartbeat;
class PeerLink;

// Where the main client serves plug-ins and the peer link: every interface, fixed ports. The
// seam lets tests listen on loopback and free ports; it returns the previous place.
struct ServerPlace {
    QString Address; // empty: every interface
    quint16 PluginPort = 8090;
    quint16 PeerPort = 8096;
};
ServerPlace SetServerPlace(const ServerPlace& place);

// The code the main window sends traywatch when it is shown.
inline constexpr qint64 CodeCheckConnection = 6;

// The screen's colour depth as the skin load sees it. The seam lets tests load skins as on a
// screen of 256 colours; an empty source means the real screen.
using ColorDepthSource = std::function<int()>;
ColorDepthSource SetColorDepthSource(ColorDepthSource source);
int SkinColorDepth();

// What a file dropped on the window does.
enum class DropAction {
    Nothing,          // outside the panels, a folder on the channel panel, no buddy chosen
    CreateChannel,    // the channel panel: the Create wizard with the file
    OfferToBuddy,     // the buddy view with a buddy chosen: offered to that buddy
};
struct DropPlace {
    bool ChannelPanelVisible = false;
    bool OnChannelPanel = false;
    bool BuddyViewVisible = false;
    bool OnBuddyView = false;
    bool BuddySelected = false;
    bool IsFolder = false;
};
DropAction DropActionFor(const DropPlace& place);
// The Create wizard's name for a dropped file: its name without folder and without everything
// from its first ".".
QString ChannelNameForDrop(const QString& path);

// What the window's own commands ask of the capabilities it shows. The composition root fills
// these in; each may be left empty: that step then does nothing.
struct MainWindowHooks {
    // The window is being shown, before its skin loads.
    std::function<void()> showing;
    // The mail button: the web mail of the mail client named, which netmail.inf lists.
    std::function<void(const QString& client)> openOnlineMail;
    // F2 and button.setup: the settings dialog, run modally.
    std::function<void()> runSetup;
    // The buddy menu's About.
    std::function<void()> showAbout;
    // The sliding sponsor banner, owned by the window.
    std::function<void()> showSponsorBanner;
    // The scroll buttons over the channel panel: one step of the ticker up (-1) or down (+1).
    std::function<void(int direction)> tickerStep;
    // button.away: the away-message dialog shown (which announces the user away), or closed.
    std::function<void()> showAwayDialog;
    std::function<void()> closeAwayDialog;
    // The register ChatWindows emptied; the windows stay.
    std::function<void()> clearChatWindows;
    // Closing the session, in this order: the plug-in connections closed with the window's
    // sockets; the running jobs told to stop and the session's windows closed while the buddy
    // records they look up still exist; the Guide freed after the buddies; the session's lists
    // emptied last.
    std::function<void()> closeConnections;
    std::function<void()> endingSession;
    std::function<void()> buddiesFreed;
    std::function<void()> sessionClosed;
};

class TForm1 : public QWidget, public MainWindowView {
    Q_OBJECT
public:
    // owner is the sign-on window: the side bar belongs to it and has no taskbar button.
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // --- components, named as the form holds them ---
    QFrame* Panel1 = nullptr;      // channel panel
    QFrame* ChnPanel = nullptr;    // its header
    QLabel* ChnName = nullptr;     // the channel's name
    QFrame* Shape1 = nullptr;
    QLabel* Time = nullptr;        // the clock
    QFrame* Shape2 = nullptr;
    QWidget* PaintBox1 = nullptr;  // the ticker's paint box
    QFrame* Panel2 = nullptr;      // buddy view
    BuddyView* frCanvas1 = nullptr; // the buddy list's paint box
    QLineEdit* filter = nullptr;   // search box
    QLabel* StatusBar1 = nullptr;  // status line
    QMenu* PopupMenu2 = nullptr;   // the buddy menu
    QAction* About1 = nullptr;
    QAction* Help1 = nullptr;
    QTimer* Timer2 = nullptr;      // the heartbeat
    Heartbeat* Beat = nullptr;     // what Timer2 drives, once a second
    platform::LineServer* PluginServer = nullptr;
    platform::LineServer* PipeServer = nullptr;
    // The peer link on PipeServer; it owns the buddy model the view paints.
    PeerLink* Link = nullptr;

    // --- skin ---
    bool SkinLoading = false;
    SkinFaces Faces;                // FaceBitmap, NormalFaces, PressedFaces, DisabledFaces
    SkinButtonSet SkinButtons;
    SkinRect DragArea;
    QColor NameCaptionColor = SkinColor(0xFF0000);
    QImage BuddyImage;              // the buddy list drawn offscreen
    QTimeZone TimeZone;
    QString DroppedFile;
    // Whether the window and its controls show their tool tips: switched off when a right
    // click brings the docked window home.
    bool ShowHint = true;

    // --- the form's handlers ---
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormMouseDown(Qt::MouseButton button, QPoint point);
    void FormMouseUp(Qt::MouseButton button, QPoint point);
    // The first file of a drop, at point (window coordinates).
    void WMDropFiles(const QString& path, QPoint point);

    void LoadSkin();
    bool StartServers();
    void ShowSetup();
    void OpenHelpPage();
    void ShowSponsorBanner();
    // The mail button: the web mail when the mail client has one, then the client itself.
    void EmailClick();
    void CloseSession();
    // Timer2's handler (heartbeat.cpp).
    void Timer2Timer();
    // button.away drawn pressed (true) or up (false); a skin without it draws nothing.
    void DrawAwayButton(bool down);

    // The search box. filterKeyDown answers whether the key was handled (and swallowed).
    bool filterKeyDown(int key);
    void filterClick();
    void filterDblClick();
    void StatusBar1MouseUp(Qt::MouseButton button);
    void TimeClick();
    void Help1Click();
    void About1Click();

    // The caption, which is also the title other programs find the window by.
    void SetCaption(const QString& caption);
    // Another program's WM_USER+400 (connection events, docking toggle, hand-over).
    void WMUserNotify(qint64 lParam, const QString& handOverText);

    // --- docking ---
    bool IsDocked() const;
    void MoveHome();
    // button.dock: slides in from 20 to 4 pixels before the right screen edge.
    void SlideToDock();

    // The clock label is in its "Click Here" state (its hint shown) while the window is locked.
    bool TimeHintShown() const { return m_timeHint; }
    // How other programs reach the window.
    platform::WindowEndpoint* endpoint() const { return m_endpoint.get(); }
    // The buddy menu's entries and actions (PopupMenu2's).
    BuddyMenu* buddyMenu() const { return m_buddyMenu; }
    // What the window's commands ask of the capabilities.
    MainWindowHooks& hooks() { return m_hooks; }

    // --- MainWindowView ---
    void LockMainWindow() override;
    void UnlockMainWindow() override;
    void UpdateStatusLine() override;
    void SetChannelName(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetStatusColor(const QColor& color) override;
    void ClearSearchBox() override;
    void ClearPeerConnections() override;
    void ClearChatWindows() override;
    int WindowLeft() const override;
    int ScreenWidth() const override;
    void MoveWindowLeft(int left) override;

signals:
    // What the window asks of the capabilities that the composition root connects.
    void createChannelRequested(const QString& url, const QString& name);
    // A file dropped on the buddy view, for the buddy chosen there.
    void fileOfferRequested(const QString& path, const QString& buddy);
    void quickTipRequested(const QString& key);
    void searchRequested(const QString& text, const QString& engine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateBuddyView();
    void WireSkinButtons();
    void WireHeartbeat();
    void LoadSkinOnce(bool mayInstallSixteenColors);
    void ApplyTrackingLimits(QSize skinSize);
    void SetBuddyScrollTop(int top);
    void ShowBuddyView(bool show);
    void ToggleAway();
    void AddressBookClick(Qt::MouseButton button);
    void OnsiteClick();
    void CloseSockets();
    QSize ScreenSize() const;
    void setClockHint(bool shown);

    SkinCanvas m_canvas;
    MainWindowHooks m_hooks;
    BuddyMenu* m_buddyMenu = nullptr;
    std::unique_ptr<platform::WindowEndpoint> m_endpoint;
    bool m_timeHint = false;
    QString m_statusBeforeAddress;
    bool m_pressInDragArea = false;
    bool m_handlingPress = false;
    struct HeldRelease {
        Qt::MouseButton button;
        QPoint point;
    };
    std::optional<HeldRelease> m_heldRelease;
    // A drag started in the drag area, moved by hand where the window system cannot.
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_closed = false;
};

// The main window while it exists.
extern TForm1* Form1;

} // namespace hubdesk
