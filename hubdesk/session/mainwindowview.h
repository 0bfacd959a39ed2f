#pragma once
// What the session code (the log-in job, the connection events, the hand-over) asks of the
// main window. TForm1 implements it and registers itself with SetForm1View when it is created;
// the session code reaches it only through Form1View(), on the user-interface thread, and does
// nothing to a window that is gone.
//
// The main window's life is the session's: registering a window begins a session, and
// unregistering it (or destroying the window object passed along) ends it. Jobs bound to
// CurrentSession() never touch a later session.
#include "workerjob.h"

#include <QColor>
#include <QString>

class QObject;
class QWidget;

namespace hubdesk {

class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // A log-in request starts: every skin button but "button.exit" drawn disabled, the status
    // line and the ticker's paint box hidden, the search box disabled, the heartbeat Timer2 off,
    // the clock label showing "Click Here" with the hint "Click to contact customer service".
    virtual void LockMainWindow() = 0;
    // The log-in succeeded: the buttons drawn enabled, the status line and the ticker's paint
    // box shown, the search box enabled, the heartbeat Timer2 on, the clock's hint off.
    virtual void UnlockMainWindow() = 0;
    // The status line and channel label from LoggedIn, LoggingIn and AwayMode.
    virtual void UpdateStatusLine() = 0;

    // The caption of the channel label ChnName, as given; a "\r" in it breaks the line.
    virtual void SetChannelName(const QString& text) = 0;
    // The status line StatusBar1: its text, and its text colour.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetStatusColor(const QColor& color) = 0;

    // Empties the search box `filter`.
    virtual void ClearSearchBox() = 0;
    // Empties the registers PeerConnections and ChatWindows; the connections and windows
    // themselves stay open.
    virtual void ClearPeerConnections() = 0;
    virtual void ClearChatWindows() = 0;

    // The window's left edge, the screen's width, and moving the window sideways (its top
    // stays). Docking and bringing the window home are done with these.
    virtual int WindowLeft() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual void MoveWindowLeft(int left) = 0;
};

// The main window while it exists, else null.
MainWindowView* Form1View();

// TForm1 calls this with itself when it is created (a new session begins) and with null when it
// closes (the session ends: a running log-in job is told to stop and its answers are dropped).
// When window is given, its destruction ends the session as well.
void SetForm1View(MainWindowView* view, QObject* window = nullptr);

// The main window as a widget, from its creation until it closes, else null: the owner of the
// windows the parts above open beside it. TForm1 sets it along with Form1.
QWidget* MainWindowWidget();
void SetMainWindowWidget(QWidget* window);

// The session of the current main window; ended once that window is gone.
platform::SessionToken CurrentSession();

// The system's button-shadow grey, the colour of the status line's "offline" and
// "NO SERVICE".
QColor ButtonShadowGrey();

} // namespace hubdesk
