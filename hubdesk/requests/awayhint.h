#pragma once
// The away-message pop-up TAwayMessageHint: while the mouse rests over an away buddy in the
// buddy view it shows his away text beside the main window. The view prepares it; its timer
// shows it a second later and hides it once the pointer has left the buddy panel.
#include "buddies/buddyview.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace hubdesk {

inline constexpr int AwayHintTimerMs = 1000;

class TAwayMessageHint : public QWidget, public AwayHintPopup {
    Q_OBJECT
public:
    explicit TAwayMessageHint(QWidget* owner = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* buddy = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* awaymessage = nullptr;
    QTimer* Timer1 = nullptr;

    // The buddy panel whose client area holds the pointer while the pop-up may show.
    void setBuddyPanel(QWidget* panel) { m_panel = panel; }
    // The pointer's screen position (QCursor::pos() unless a test sets it).
    void setCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

    // AwayHintPopup
    QString BuddyName() const override { return m_buddyName; }
    void SetBuddyName(const QString& name) override { m_buddyName = name; }
    int Width() const override { return width(); }
    void Prepare(const QString& caption, const QString& awayText, QPoint topLeft) override;
    void Cancel() override;

    void Timer1Timer();
    void FormDeactivate();

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_buddyName;
    QPointer<QWidget> m_panel;
    std::function<QPoint()> m_cursor;
};

} // namespace hubdesk
