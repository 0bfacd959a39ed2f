#pragma once
// Finding another program's window by its title and sending it messages, as the suite's
// programs meet each other. Every titled window (a hidden one too) registers its exact title
// as an endpoint: a local socket in a per-user folder of mode 0700. Where two windows share a
// title, the one of higher rank is found first. What a process that is gone left there is
// ignored, and removed by the next lookup or registration; files the suite did not make stay.
//
// SendMessage waits, with a bound, until the receiver has handled the message; while it waits
// it handles messages sent to its own process, so two programs sending to each other at once
// cannot deadlock. PostMessage does not wait; a posted message no window acts on is lost.
// Endpoints are made on the UI thread, and their handlers run there. Any thread may find,
// post and send; only the UI thread handles incoming sends while it waits for its own.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace platform {

constexpr quint32 WM_CLOSE = 0x10;
constexpr quint32 WM_USER = 0x400;
constexpr quint32 WM_USER_NOTIFY = WM_USER + 400; // 0x590, the suite's private message

// The longest text a message carries, as a global atom holds at most 255 characters.
constexpr int MaxHandOverText = 255;

// Ranks: where two windows share a title the higher rank is found first.
constexpr int RankApplicationWindow = 0; // a program's hidden application window
constexpr int RankWindow = 10;           // an ordinary form
constexpr int RankTopMostWindow = 20;    // a top-most main window

// A window found by title. It may have gone by the time it is used; then every call fails.
struct WindowRef {
    QString title;
    int rank = 0;
    qint64 pid = 0;
    QString endpoint; // the socket's path
    bool operator==(const WindowRef&) const = default;
};

class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    // What a window does with a message: the answer is the message's result (0 when ignored).
    using Handler = std::function<qint64(quint32 msg, qint64 wParam, qint64 lParam,
                                         const QString& handOverText)>;

    // Registers the title at once. window may be null (a program's hidden application window);
    // a hidden window counts all the same. An empty title registers nothing.
    explicit WindowEndpoint(const QString& title, int rank = RankWindow, QWidget* window = nullptr,
                            QObject* parent = nullptr);
    ~WindowEndpoint() override;

    QString title() const { return m_title; }
    int rank() const { return m_rank; }
    QWidget* window() const { return m_window; }
    bool isRegistered() const;
    WindowRef ref() const;

    // Registers the new title in place of the old one.
    void setTitle(const QString& title);

    // Receives every message but WM_CLOSE. Without a handler a message is ignored (result 0).
    void setHandler(Handler handler) { m_handler = std::move(handler); }

signals:
    // WM_CLOSE arrived; the window (when there is one) is closed right after, so its closeEvent
    // may still refuse. A program's application window (no widget) ends the program here.
    void closeRequested();
    // Another program asked to show this window on top; the window is brought to the front
    // when it is shown (a hidden window stays hidden).
    void bringToFrontRequested();
    // Another program moved this window; the window is moved.
    void moveRequested(const QPoint& topLeft);
    // A message reached this window (after the handler ran), for observers and tests.
    void messageReceived(quint32 msg, qint64 wParam, qint64 lParam, const QString& handOverText);

private:
    friend class RendezvousDispatcher;
    void registerTitle();
    void unregisterTitle();
    qint64 deliver(int kind, quint32 msg, qint64 wParam, qint64 lParam, const QString& text);
    void acceptPending();

    QString m_title;
    int m_rank;
    QPointer<QWidget> m_window;
    Handler m_handler;
    int m_listenFd = -1;
    quint64 m_serial = 0;
    QString m_socketPath;
    QString m_markerPath;
    QObject* m_notifier = nullptr;
};

// The window of that exact title with the highest rank; nothing when there is none.
std::optional<WindowRef> FindWindow(const QString& title);
// Every live window of that exact title, highest rank first.
QList<WindowRef> FindWindows(const QString& title);

// Delivers without waiting. The text is cut to 255 characters. False when the window is gone.
bool PostMessage(const WindowRef& window, quint32 msg, qint64 wParam, qint64 lParam,
                 const QString& handOverText = {});
// Waits at most timeoutMs for the receiver's answer; nothing on time-out or when it is gone.
std::optional<qint64> SendMessage(const WindowRef& window, quint32 msg, qint64 wParam,
                                  qint64 lParam, int timeoutMs,
                                  const QString& handOverText = {});
// Posts WM_CLOSE.
bool CloseWindow(const WindowRef& window);
bool BringWindowToFront(const WindowRef& window);
bool MoveWindowTo(const WindowRef& window, int x, int y);
// The size of the window's client area, asked of its owner; nothing when it does not answer
// in time or has no widget.
std::optional<QSize> WindowClientSize(const WindowRef& window, int timeoutMs = 2000);
// The text as a message carries it: its first 255 characters.
QString CutHandOverText(const QString& text);

// The per-user folder of endpoints: $ORVIK_RUNTIME_DIR, else .orvik/rendezvous in the home
// folder the user database gives, so every process of the user meets the others whatever its
// environment holds, in a place no other user can make first. Each level is made with mode 0700
// when missing, without following links. Empty when it is not safely ours (another user's,
// open to others, a link or a file, no home folder), with the reason in *error.
QString RendezvousFolder(QString* error = nullptr);
// Where that folder is, neither checked nor made: to name it to the user. Empty when the user
// has no home folder.
QString RendezvousFolderPath();

} // namespace platform
