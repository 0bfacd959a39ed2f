#include "pop3client.h"

#include "ansi.h"
#include "pop3reply.h"

#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool IsPlainHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split('.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        for (const QChar c : label)
            if (!(c.isDigit() || c == '-' || (c.unicode() < 0x80 && c.isLetter())))
                return false;
    }
    return true;
}

bool IsSafeCredential(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

namespace {

// Waits are cut into slices so that the stop flag is seen soon.
constexpr int kSliceMs = 100;
// QUIT is a courtesy: its answer is awaited no longer than this.
constexpr int kQuitWaitMs = 1000;

// The addresses of a host, looked up on a thread of its own: the system's resolver has no
// time-out we could give it. A look-up that outlives its wait is left to finish alone.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    addrinfo* result = nullptr;
    ~Lookup()
    {
        if (result)
            ::freeaddrinfo(result);
    }
};

} // namespace

struct Pop3SessionState {
    Pop3Account account;
    const std::atomic<bool>* stop = nullptr;
    int fd = -1;
    QByteArray in;           // received, not yet taken
    QByteArray lastLine;     // the server's last reply line
    bool refused = false;    // the account was refused before anything was sent
    bool loggedIn = false;
    bool inStep = false;     // a command is out whose reply has not been read
    QDeadlineTimer stepEnd;

    ~Pop3SessionState()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool stopped() const { return stop && stop->load(); }

    // The time left of this step (and of the session), at most one slice.
    int sliceMs() const
    {
        qint64 left = kSliceMs;
        for (const QDeadlineTimer& bound : {stepEnd, account.Deadline}) {
            if (!bound.isForever())
                left = std::min(left, std::max<qint64>(bound.remainingTime(), 0));
        }
        return int(left);
    }
    bool pastStep() const { return stepEnd.hasExpired() || account.Deadline.hasExpired(); }
    void startStep(int ms) { stepEnd = QDeadlineTimer(ms); }

    Pop3Error waitFor(int socket, short events);
    Pop3Error resolve(std::vector<QByteArray>& addresses);
    Pop3Error connectTo(const QByteArray& address);
    Pop3Error open();
    Pop3Error send(const QByteArray& command);
    Pop3Error readLine(QByteArray& line, qsizetype bound);
    Pop3Error readStatus(bool loginStep);
    Pop3Error command(const QByteArray& command, bool loginStep = false);
    Pop3Error logIn();
};

// Until socket is ready for events: None, or why not.
Pop3Error Pop3SessionState::waitFor(int socket, short events)
{
    for (;;) {
        if (stopped())
            return Pop3Error::Stopped;
        if (pastStep())
            return Pop3Error::Timeout;
        pollfd p{socket, events, 0};
        const int ready = ::poll(&p, 1, sliceMs());
        if (ready > 0)
            return Pop3Error::None;
        if (ready < 0 && errno != EINTR)
            return Pop3Error::Reply;
    }
}

Pop3Error Pop3SessionState::resolve(std::vector<QByteArray>& addresses)
{
    auto lookup = std::make_shared<Lookup>();
    const QByteArray host = account.Host.toLatin1();
    const QByteArray port = QByteArray::number(account.Port);
    std::thread([lookup, host, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        if (::getaddrinfo(host.constData(), port.constData(), &hints, &result) != 0)
            result = nullptr;
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->result = result;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        if (stopped())
            return Pop3Error::Stopped;
        if (pastStep())
            return Pop3Error::Timeout;
        lookup->done.wait_for(lock, std::chrono::milliseconds(sliceMs()));
    }
    for (const addrinfo* a = lookup->result; a; a = a->ai_next)
        addresses.emplace_back(reinterpret_cast<const char*>(a->ai_addr), qsizetype(a->ai_addrlen));
    return addresses.empty() ? Pop3Error::Connect : Pop3Error::None;
}

Pop3Error Pop3SessionState::connectTo(const QByteArray& address)
{
    const auto* where = reinterpret_cast<const sockaddr*>(address.constData());
    const int s = ::socket(where->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Pop3Error::Connect;
    if (::connect(s, where, socklen_t(address.size())) != 0 && errno != EINPROGRESS) {
        ::close(s);
        return Pop3Error::Connect;
    }
    const Pop3Error waited = waitFor(s, POLLOUT);
    if (waited != Pop3Error::None) {
        ::close(s);
        return waited == Pop3Error::Reply ? Pop3Error::Connect : waited;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        ::close(s);
        return Pop3Error::Connect;
    }
    fd = s;
    return Pop3Error::None;
}

Pop3Error Pop3SessionState::open()
{
    startStep(account.StepTimeoutMs);
    std::vector<QByteArray> addresses;
    Pop3Error error = resolve(addresses);
    if (error != Pop3Error::None)
        return error;
    for (const QByteArray& address : addresses) {
        error = connectTo(address);
        if (error != Pop3Error::Connect)
            return error; // connected, out of time or stopped
    }
    return Pop3Error::Connect;
}

Pop3Error Pop3SessionState::send(const QByteArray& command)
{
    const QByteArray out = command + "\r\n";
    qsizetype sent = 0;
    while (sent < out.size()) {
        const Pop3Error waited = waitFor(fd, POLLOUT);
        if (waited != Pop3Error::None)
            return waited;
        const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Pop3Error::Reply;
        if (n > 0)
            sent += n;
    }
    return Pop3Error::None;
}

// One line without its CR LF; a line (or what is received of it) past bound is an error.
Pop3Error Pop3SessionState::readLine(QByteArray& line, qsizetype bound)
{
    for (;;) {
        const qsizetype end = in.indexOf('\n');
        if (end >= 0) {
            if (end > bound + 1)
                return Pop3Error::TooLong;
            line = in.left(end);
            in.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return Pop3Error::None;
        }
        if (in.size() > bound + 1)
            return Pop3Error::TooLong;
        const Pop3Error waited = waitFor(fd, POLLIN);
        if (waited != Pop3Error::None)
            return waited;
        char buffer[16 * 1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return Pop3Error::Reply; // the server hung up
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return Pop3Error::Reply;
        }
        in.append(buffer, n);
    }
}

// The status line of a reply: +OK goes on; -ERR is a refused log-in in the log-in steps and a
// wrong reply elsewhere; anything else is garbled.
Pop3Error Pop3SessionState::readStatus(bool loginStep)
{
    QByteArray line;
    const Pop3Error error = readLine(line, pop3::MaxReplyLine);
    if (error != Pop3Error::None)
        return error;
    lastLine = line;
    switch (pop3::ParseStatus(line)) {
    case pop3::Status::Ok:
        return Pop3Error::None;
    case pop3::Status::Err:
        return loginStep ? Pop3Error::LoginRefused : Pop3Error::Reply;
    case pop3::Status::Garbled:
        break;
    }
    return Pop3Error::Reply;
}

Pop3Error Pop3SessionState::command(const QByteArray& text, bool loginStep)
{
    startStep(account.StepTimeoutMs);
    inStep = true;
    Pop3Error error = send(text);
    if (error == Pop3Error::None)
        error = readStatus(loginStep);
    // After a wrong or garbled status line the reply has ended; after anything else we no
    // longer know where the server is.
    if (error == Pop3Error::None || error == Pop3Error::LoginRefused || error == Pop3Error::Reply)
        inStep = false;
    return error;
}

Pop3Error Pop3SessionState::logIn()
{
    if (refused)
        return Pop3Error::BadAccount;
    if (loggedIn)
        return Pop3Error::None;
    if (fd >= 0)
        return Pop3Error::Reply; // an earlier log-in failed on this connection
    Pop3Error error = open();
    if (error != Pop3Error::None)
        return error;
    inStep = true;
    error = readStatus(false); // the greeting, within the connection's step
    if (error != Pop3Error::None)
        return error;
    inStep = false;
    error = command("USER " + account.User, true);
    if (error == Pop3Error::None)
        error = command("PASS " + account.Password, true);
    loggedIn = error == Pop3Error::None;
    return error;
}

Pop3Session::Pop3Session(const Pop3Account& account, const std::atomic<bool>* stop)
    : m_state(std::make_unique<Pop3SessionState>())
{
    Pop3SessionState& s = *m_state;
    s.account = account;
    s.stop = stop;
    s.refused = !IsPlainHostName(account.Host) || account.Port <= 0 || account.Port > 65535
                || !IsSafeCredential(account.User) || !IsSafeCredential(account.Password);
}

Pop3Session::~Pop3Session()
{
    Pop3SessionState& s = *m_state;
    if (s.fd < 0 || s.inStep || s.stopped() || s.account.Deadline.hasExpired())
        return;
    // Log out and let the server answer, briefly.
    s.startStep(std::min(kQuitWaitMs, s.account.StepTimeoutMs));
    if (s.send("QUIT") == Pop3Error::None) {
        QByteArray line;
        s.readLine(line, pop3::MaxReplyLine);
    }
}

QString Pop3Session::lastReply() const
{
    return orvik::Ansi::decode(pop3::ShownReply(m_state->lastLine));
}

std::optional<quint32> Pop3Session::Stat()
{
    Pop3SessionState& s = *m_state;
    m_error = s.logIn();
    if (m_error == Pop3Error::None)
        m_error = s.command("STAT");
    if (m_error != Pop3Error::None)
        return std::nullopt;
    const std::optional<quint32> count = pop3::ParseStatCount(s.lastLine);
    m_error = count ? Pop3Error::None : Pop3Error::Reply;
    return count;
}

std::optional<QByteArray> Pop3Session::Top(quint32 n)
{
    Pop3SessionState& s = *m_state;
    m_error = s.logIn();
    if (m_error == Pop3Error::None)
        m_error = s.command("TOP " + QByteArray::number(n) + " 0");
    if (m_error != Pop3Error::None)
        return std::nullopt;
    // The header lines up to the lone ".", dot-stuffing undone, within the block's bound.
    s.inStep = true;
    QByteArray block;
    for (;;) {
        QByteArray line;
        m_error = s.readLine(line, pop3::MaxHeaderBlock);
        if (m_error != Pop3Error::None)
            return std::nullopt;
        if (line == ".")
            break;
        if (line.startsWith('.'))
            line.remove(0, 1);
        if (block.size() + line.size() + 2 > pop3::MaxHeaderBlock) {
            m_error = Pop3Error::TooLong;
            return std::nullopt;
        }
        block += line + "\r\n";
    }
    s.inStep = false;
    return block;
}

} // namespace platform
