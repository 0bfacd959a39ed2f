#pragma once
// A small blocking POP3 client for worker jobs, on a socket of its own: greeting, USER, PASS,
// STAT, TOP n 0, QUIT. It only counts messages and reads their headers; nothing is downloaded
// or deleted.
//
// The log-in is always the clear-text USER then PASS of RFC 1939, whatever else the server
// offers (no CAPA, AUTH or APOP), so the password the user typed is the one the server checks.
// Nothing is logged. A login or password holding CR, LF or NUL, or a host that is no plain host
// name, is never sent.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace platform {

struct Pop3Account {
    QString Host;
    int Port = 110;
    QByteArray User;
    QByteArray Password;
    // Each step (the connection, then every reply) is bounded.
    int StepTimeoutMs = 20000;
    // The whole session ends here, whatever step it is in (a Timeout).
    QDeadlineTimer Deadline = QDeadlineTimer(QDeadlineTimer::Forever);
};

enum class Pop3Error {
    None,
    BadAccount,   // refused before anything was sent
    Connect,      // no connection
    Timeout,      // a step took longer than its bound
    LoginRefused, // the server refused user name or password
    Reply,        // a reply that is not what the command asks for, or the server hung up
    TooLong,      // a reply above its bound
    Stopped,      // the stop flag was set
};

// Letters, digits, "-" and "." in dot-separated labels: a name or an IPv4 address, nothing a
// URL could read as more.
bool IsPlainHostName(const QString& host);
// No CR, LF or NUL: nothing that could end a command line and start another.
bool IsSafeCredential(const QByteArray& text);

struct Pop3SessionState;

class Pop3Session {
public:
    explicit Pop3Session(const Pop3Account& account, const std::atomic<bool>* stop = nullptr);
    // Logs out (QUIT) and disconnects.
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // The number of waiting messages; connects and logs in first when not yet connected.
    std::optional<quint32> Stat();
    // The header lines of message n (1-based) without body lines.
    std::optional<QByteArray> Top(quint32 n);

    Pop3Error error() const { return m_error; }
    // The server's last reply line, fit to show (never holds what the client sent).
    QString lastReply() const;

private:
    std::unique_ptr<Pop3SessionState> m_state;
    Pop3Error m_error = Pop3Error::None;
};

} // namespace platform
