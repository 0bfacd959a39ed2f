#pragma once
// A small blocking POP3 client on libcurl, for worker jobs: log in, STAT, TOP n 0, QUIT. It
// only counts messages and reads their headers; nothing is downloaded or deleted.
//
// User name and password travel apart from the URL, and nothing is logged. libcurl logs in with
// the server's SASL PLAIN when offered, else USER and PASS. A login or password holding CR, LF
// or NUL, or a host that is no plain host name, is never sent.
#include <QByteArray>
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
    // Each step (connect and log in with the first command, then every command) is bounded.
    int StepTimeoutMs = 20000;
};

enum class Pop3Error {
    None,
    BadAccount,   // refused before anything was sent
    Connect,      // no connection
    Timeout,      // a step took longer than its bound
    LoginRefused, // the server refused user name or password
    Reply,        // a reply that is not what the command asks for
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
