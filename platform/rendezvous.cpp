#include "rendezvous.h"

#include "windowhelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The wire: one request per connection. Header, then the text's UTF-8 bytes.
constexpr quint32 kMagic = 0x4B56524F; // "ORVK"
constexpr quint8 kVersion = 1;
constexpr int kHeaderSize = 32;
constexpr int kReplySize = 16;
constexpr int kMaxTextBytes = 4 * MaxHandOverText;
// A connection that has not sent its whole request by then is dropped.
constexpr qint64 kIncompleteLimitMs = 2000;

enum Kind : quint8 { KindPost = 1, KindSend = 2, KindFront = 3, KindMove = 4, KindSize = 5 };

bool expectsReply(quint8 kind) { return kind == KindSend || kind == KindSize; }

struct Request {
    quint8 kind = 0;
    quint32 msg = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    QString text;
};

QByteArray encodeRequest(const Request& r)
{
    const QByteArray text = CutHandOverText(r.text).toUtf8();
    QByteArray out(kHeaderSize, '\0');
    char* p = out.data();
    qToLittleEndian<quint32>(kMagic, p);
    p[4] = char(kVersion);
    p[5] = char(r.kind);
    qToLittleEndian<quint32>(r.msg, p + 8);
    qToLittleEndian<qint64>(r.wParam, p + 12);
    qToLittleEndian<qint64>(r.lParam, p + 20);
    qToLittleEndian<quint32>(quint32(text.size()), p + 28);
    return out + text;
}

enum class Parse { Incomplete, Done, Bad };

Parse decodeRequest(const QByteArray& in, Request* r)
{
    if (in.size() < kHeaderSize)
        return Parse::Incomplete;
    const char* p = in.constData();
    if (qFromLittleEndian<quint32>(p) != kMagic || quint8(p[4]) != kVersion)
        return Parse::Bad;
    const quint32 textBytes = qFromLittleEndian<quint32>(p + 28);
    if (textBytes > quint32(kMaxTextBytes))
        return Parse::Bad;
    if (in.size() < kHeaderSize + qsizetype(textBytes))
        return Parse::Incomplete;
    if (in.size() > kHeaderSize + qsizetype(textBytes))
        return Parse::Bad;
    r->kind = quint8(p[5]);
    if (r->kind < KindPost || r->kind > KindSize)
        return Parse::Bad;
    r->msg = qFromLittleEndian<quint32>(p + 8);
    r->wParam = qFromLittleEndian<qint64>(p + 12);
    r->lParam = qFromLittleEndian<qint64>(p + 20);
    r->text = CutHandOverText(QString::fromUtf8(in.constData() + kHeaderSize, textBytes));
    return Parse::Done;
}

QByteArray encodeReply(qint64 result)
{
    QByteArray out(kReplySize, '\0');
    qToLittleEndian<quint32>(kMagic, out.data());
    qToLittleEndian<quint32>(1, out.data() + 4);
    qToLittleEndian<qint64>(result, out.data() + 8);
    return out;
}

// ---- files and sockets ----

// A file name for a title: readable base64url while short, a hash when long. The marker file
// holds the exact title, so a lookup never relies on the name alone.
QString encodeTitle(const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    const QByteArray b64 = utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (b64.size() <= 160)
        return QString::fromLatin1(b64);
    return u'h' + QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
}

bool fillAddress(const QString& path, sockaddr_un* addr)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof(addr->sun_path)))
        return false;
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, native.constData(), native.size());
    return true;
}

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool peerIsUs(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == ::getuid();
}

enum class Connect { Ok, Busy, Gone };

// A non-blocking connection to an endpoint's socket.
Connect connectTo(const QString& path, int* fdOut)
{
    *fdOut = -1;
    sockaddr_un addr;
    if (!fillAddress(path, &addr))
        return Connect::Gone;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Connect::Busy;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        *fdOut = fd;
        return Connect::Ok;
    }
    const int error = errno;
    ::close(fd);
    // A full backlog: the owner lives but is slow to accept.
    if (error == EAGAIN || error == EINTR)
        return Connect::Busy;
    return Connect::Gone;
}

bool writeAll(int fd, const QByteArray& bytes, QElapsedTimer* timer = nullptr, int timeoutMs = 0)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && timer) {
            const qint64 left = timeoutMs - timer->elapsed();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, int(left));
            continue;
        }
        return false;
    }
    return true;
}

// The meeting folder, checked: base/levels, each level made (mode 0700) when missing, one at
// a time and without following a link. Every level must be a folder of ours that nobody else
// may write to, and the last one open to nobody else; a folder we did not make that way is
// refused, not repaired, since someone may have put sockets of his own into it while it stood
// open. base itself is taken as it is. What is wrong goes to *error.
bool secureFolder(const QString& base, const QStringList& levels, QString* error)
{
    auto failed = [error](const QString& path, int code) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                               QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(base, errno);
    QString path = base;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const bool last = i == levels.size() - 1;
        path = QDir::cleanPath(path + u'/' + levels[i]);
        const QString shown = QDir::toNativeSeparators(path);
        const QByteArray name = QFile::encodeName(levels[i]);
        const bool made = ::mkdirat(fd, name.constData(), 0700) == 0;
        if (!made && errno != EEXIST) {
            const int code = errno;
            ::close(fd);
            *error = QStringLiteral("cannot make %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(code)));
            return false;
        }
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int code = errno;
        ::close(fd);
        if (next < 0) {
            if (code == ELOOP || code == ENOTDIR) {
                *error = QStringLiteral("%1 is not a folder (a link or a file stands there)").arg(shown);
                return false;
            }
            return failed(path, code);
        }
        fd = next;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int statCode = errno;
            ::close(fd);
            return failed(path, statCode);
        }
        QString wrong;
        if (st.st_uid != ::getuid()) {
            wrong = QStringLiteral("%1 belongs to another user (uid %2)").arg(shown).arg(st.st_uid);
        } else if (made) {
            ::fchmod(fd, 0700); // whatever the umask took away
        } else {
            const QString mode = QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0');
            if (last && (st.st_mode & 07777) != 0700)
                wrong = QStringLiteral("%1 has mode %2, not 0700").arg(shown, mode);
            else if (!last && (st.st_mode & (S_IWGRP | S_IWOTH)))
                wrong = QStringLiteral("%1 has mode %2: others may write to it").arg(shown, mode);
        }
        if (!wrong.isEmpty()) {
            ::close(fd);
            *error = wrong;
            return false;
        }
    }
    ::close(fd);
    // The longest socket name must fit the socket address.
    constexpr int longestEntry = int(sizeof("/s.4294967295.18446744073709551615"));
    if (QFile::encodeName(path).size() + longestEntry > qsizetype(sizeof(sockaddr_un::sun_path))) {
        *error = QStringLiteral("%1 is too long a path for the programs' sockets").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// The user's home folder as the user database has it: the same for every process of the
// user, whatever its environment says. Empty when there is none.
QString homeFolder()
{
    static const QString home = [] {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
            || !found->pw_dir || found->pw_dir[0] != '/')
            return QString();
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    }();
    return home;
}

// Where the meeting folder lies: the folder it is made in, taken as it is, and the levels below.
struct FolderPlace {
    QString base;
    QStringList levels;
    bool makeBase = false; // a folder named in the environment: its parents are made as named
    QString path() const { return levels.isEmpty() ? QString() : QDir::cleanPath(base + u'/' + levels.join(u'/')); }
};

FolderPlace folderPlace()
{
    const QString named = qEnvironmentVariable("ORVIK_RUNTIME_DIR");
    if (!named.isEmpty()) {
        const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(named)));
        if (info.fileName().isEmpty())
            return {};
        return {info.absolutePath(), {info.fileName()}, true};
    }
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    return {home, {QStringLiteral(".orvik"), QStringLiteral("rendezvous")}};
}

// The name of an endpoint's file, split: markers "<encoded title>.<rank>.<pid>.<serial>",
// markers being written ".<encoded title>.<rank>.<pid>.<serial>", sockets "s.<pid>.<serial>".
struct EntryName {
    enum Kind { None, Socket, Marker, Writing } kind = None;
    QByteArray encodedTitle;
    int rank = 0;
    qint64 pid = 0;
    QByteArray id; // "<pid>.<serial>", the endpoint's
};

bool isEncodedTitle(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 160)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

EntryName splitEntryName(const QByteArray& name)
{
    QList<QByteArray> parts = name.split('.');
    EntryName entry;
    if (parts.size() == 3 && parts[0] == "s") {
        entry.kind = EntryName::Socket;
    } else if (parts.size() == 5 && parts[0].isEmpty()) {
        entry.kind = EntryName::Writing;
        parts.removeFirst();
    } else if (parts.size() == 4) {
        entry.kind = EntryName::Marker;
    } else {
        return {};
    }
    if (entry.kind != EntryName::Socket) {
        bool okRank = false;
        entry.rank = parts[1].toInt(&okRank);
        if (!okRank || !isEncodedTitle(parts[0]))
            return {};
        entry.encodedTitle = parts[0];
    }
    bool okPid = false, okSerial = false;
    entry.pid = parts[parts.size() - 2].toLongLong(&okPid);
    parts.back().toULongLong(&okSerial);
    if (!okPid || !okSerial || entry.pid <= 0 || entry.pid > std::numeric_limits<pid_t>::max())
        return {};
    entry.id = parts[parts.size() - 2] + '.' + parts.back();
    return entry;
}

// A marker holds the title its name encodes; one being written may still be empty.
constexpr qint64 kLongestMarker = 64 * 1024;

QByteArray readMarker(const QByteArray& path, qint64 limit)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

bool isOurSocket(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// Whether the file is one the suite made: a socket, or a marker holding the title its name
// encodes, of ours. Anything else that merely bears such a name stays.
bool madeBySuite(const QByteArray& path, const EntryName& entry)
{
    if (entry.kind == EntryName::Socket)
        return isOurSocket(path);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)
        || st.st_size > kLongestMarker)
        return false;
    const QByteArray title = readMarker(path, kLongestMarker);
    if (title.isEmpty())
        return entry.kind == EntryName::Writing && st.st_size == 0; // killed before it was written
    return encodeTitle(QString::fromUtf8(title)).toLatin1() == entry.encodedTitle;
}

// Removes what processes that are gone left in the folder. An entry is stale when its owner
// no longer exists and nobody listens on its socket: both are asked, since a process number
// may be used again, and a live socket is bound a moment before it listens.
void removeStaleEntries(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return;
    QHash<QByteArray, bool> gone; // by endpoint id
    QList<QPair<QByteArray, EntryName>> stale;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        const EntryName entry = splitEntryName(name);
        if (entry.kind == EntryName::None)
            continue;
        auto known = gone.constFind(entry.id);
        if (known == gone.constEnd()) {
            bool dead = ::kill(pid_t(entry.pid), 0) != 0 && errno == ESRCH;
            if (dead) {
                int fd = -1;
                dead = connectTo(folder + QStringLiteral("/s.") + QString::fromLatin1(entry.id), &fd) == Connect::Gone;
                closeFd(fd);
            }
            known = gone.insert(entry.id, dead);
        }
        if (*known)
            stale.append({name, entry});
    }
    ::closedir(dir);
    for (const auto& [name, entry] : std::as_const(stale)) {
        const QByteArray path = native + '/' + name;
        if (madeBySuite(path, entry))
            ::unlink(path.constData());
    }
}

struct Marker {
    WindowRef ref;
    qint64 mtimeNs = 0;
};

} // namespace

QString CutHandOverText(const QString& text)
{
    if (text.size() <= MaxHandOverText)
        return text;
    qsizetype n = MaxHandOverText;
    if (text[n - 1].isHighSurrogate())
        --n; // never leave half a character
    return text.left(n);
}

QString RendezvousFolderPath()
{
    return folderPlace().path();
}

QString RendezvousFolder(QString* error)
{
    // Not the session's runtime folder nor $HOME: a process started outside the session (from
    // a plain terminal, by a desktop entry, by a script with another environment) must still
    // meet the others. Not a folder of /tmp either, where another user could make it first.
    const FolderPlace place = folderPlace();
    QString why;
    if (place.levels.isEmpty()) {
        why = qEnvironmentVariableIsEmpty("ORVIK_RUNTIME_DIR") ? QStringLiteral("the user has no home folder")
                                                               : QStringLiteral("ORVIK_RUNTIME_DIR names no folder");
    } else {
        if (place.makeBase)
            QDir().mkpath(place.base);
        if (secureFolder(place.base, place.levels, &why))
            return place.path();
    }
    if (error)
        *error = why;
    return {};
}

// ---- the receiving side ----

// Accepts and reads requests for every endpoint of the process, on the UI thread. The wait
// of SendMessage drives it too, so requests sent to us are handled while we wait for ours.
class RendezvousDispatcher : public QObject {
public:
    static RendezvousDispatcher* instance()
    {
        // Lives as long as the process; it belongs to the UI thread.
        static RendezvousDispatcher* const d = [] {
            auto* made = new RendezvousDispatcher;
            if (QCoreApplication::instance())
                made->moveToThread(QCoreApplication::instance()->thread());
            return made;
        }();
        return d;
    }

    static bool onDispatchThread()
    {
        return QCoreApplication::instance() &&
               QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    void add(WindowEndpoint* e) { m_endpoints.append(e); }
    void remove(WindowEndpoint* e)
    {
        m_endpoints.removeAll(e);
        for (Incoming& in : m_incoming)
            if (in.endpoint == e)
                in.endpoint = nullptr;
    }

    // Accepts everything waiting at the endpoint's socket, then handles what is complete.
    // During a wait (waiting), posted requests are kept for later; sent ones are handled.
    void acceptFrom(WindowEndpoint* e, bool waiting)
    {
        while (e && e->m_listenFd >= 0) {
            const int fd = ::accept4(e->m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            if (!peerIsUs(fd)) {
                ::close(fd); // another user's program has no business with our windows
                continue;
            }
            Incoming in;
            in.fd = fd;
            in.endpoint = e;
            in.timer.start();
            m_incoming.append(in);
            readFrom(fd);
        }
        drain(waiting);
    }

    void readAndDrain(int fd, bool waiting)
    {
        readFrom(fd);
        drain(waiting);
    }

    // The fds that one pass of a wait watches for requests sent to us.
    void pollSet(std::vector<pollfd>* fds)
    {
        dropStale();
        for (WindowEndpoint* e : std::as_const(m_endpoints))
            if (e->m_listenFd >= 0)
                fds->push_back(pollfd{e->m_listenFd, POLLIN, 0});
        for (const Incoming& in : std::as_const(m_incoming))
            if (!in.ready)
                fds->push_back(pollfd{in.fd, POLLIN, 0});
    }

    void handleReady(const pollfd& p)
    {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        for (WindowEndpoint* e : std::as_const(m_endpoints))
            if (e->m_listenFd == p.fd) {
                acceptFrom(e, true);
                return;
            }
        readAndDrain(p.fd, true);
    }

private:
    struct Incoming {
        int fd = -1;
        QPointer<WindowEndpoint> endpoint;
        QByteArray buffer;
        QElapsedTimer timer;
        QSocketNotifier* notifier = nullptr;
        bool ready = false;
        Request request;
    };
    struct Deferred {
        QPointer<WindowEndpoint> endpoint;
        Request request;
    };

    qsizetype indexOf(int fd) const
    {
        for (qsizetype i = 0; i < m_incoming.size(); ++i)
            if (m_incoming[i].fd == fd && !m_incoming[i].ready)
                return i;
        return -1;
    }

    // Reads what a connection has sent so far; a complete request is marked ready.
    void readFrom(int fd)
    {
        const qsizetype i = indexOf(fd);
        if (i < 0)
            return;
        Incoming& in = m_incoming[i];
        char buf[2048];
        Parse state = Parse::Incomplete;
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n > 0) {
                in.buffer.append(buf, n);
                if (in.buffer.size() > kHeaderSize + kMaxTextBytes) {
                    state = Parse::Bad;
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            state = decodeRequest(in.buffer, &in.request);
            if (n == 0 && state == Parse::Incomplete)
                state = Parse::Bad; // closed early, or a mere liveness probe
            if (n < 0 && errno != EAGAIN)
                state = Parse::Bad;
            break;
        }
        if (state == Parse::Incomplete) {
            if (!in.notifier)
                watch(in);
            return;
        }
        unwatch(in);
        if (state == Parse::Bad) {
            ::close(fd);
            m_incoming.removeAt(i);
            return;
        }
        in.ready = true;
    }

    // Handles complete requests in the order their connections came, per window: a request
    // waits while one that came before it to the same window is still arriving.
    void drain(bool waiting)
    {
        if (!waiting)
            flushDeferred();
        for (bool again = true; again;) {
            again = false;
            QList<const WindowEndpoint*> blocked;
            for (qsizetype i = 0; i < m_incoming.size(); ++i) {
                if (!m_incoming[i].endpoint) {
                    Incoming gone = m_incoming.takeAt(i);
                    unwatch(gone);
                    ::close(gone.fd);
                    again = true;
                    break;
                }
                const WindowEndpoint* e = m_incoming[i].endpoint.data();
                if (!m_incoming[i].ready) {
                    blocked.append(e);
                    continue;
                }
                if (blocked.contains(e))
                    continue;
                // Taken out first: the handler may wait and drain again.
                dispatch(m_incoming.takeAt(i), waiting);
                again = true;
                break;
            }
        }
    }

    void dispatch(const Incoming& in, bool waiting)
    {
        const Request& r = in.request;
        if (waiting && !expectsReply(r.kind)) {
            ::close(in.fd);
            m_deferred.append(Deferred{in.endpoint, r});
            if (!m_flushScheduled) {
                m_flushScheduled = true;
                QMetaObject::invokeMethod(this, [this] {
                    m_flushScheduled = false;
                    flushDeferred();
                }, Qt::QueuedConnection);
            }
            return;
        }
        const qint64 result = in.endpoint->deliver(r.kind, r.msg, r.wParam, r.lParam, r.text);
        if (expectsReply(r.kind))
            writeAll(in.fd, encodeReply(result)); // 16 bytes into an empty buffer: never blocks
        ::close(in.fd);
    }

    // Posts kept back while we waited, in the order they came.
    void flushDeferred()
    {
        while (!m_deferred.isEmpty()) {
            const Deferred d = m_deferred.takeFirst();
            if (d.endpoint)
                d.endpoint->deliver(d.request.kind, d.request.msg, d.request.wParam, d.request.lParam,
                                    d.request.text);
        }
    }

    void watch(Incoming& in)
    {
        const int fd = in.fd;
        in.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(in.notifier, &QSocketNotifier::activated, this, [this, fd] { readAndDrain(fd, false); });
        if (!m_sweep) {
            m_sweep = new QTimer(this);
            m_sweep->setInterval(int(kIncompleteLimitMs));
            connect(m_sweep, &QTimer::timeout, this, [this] {
                dropStale();
                drain(false);
            });
        }
        if (!m_sweep->isActive())
            m_sweep->start();
    }

    static void unwatch(Incoming& in)
    {
        if (in.notifier) {
            in.notifier->setEnabled(false);
            in.notifier->deleteLater();
            in.notifier = nullptr;
        }
    }

    // Connections that never sent a whole request are dropped, so they block nothing.
    void dropStale()
    {
        for (qsizetype i = m_incoming.size() - 1; i >= 0; --i) {
            const Incoming& in = m_incoming[i];
            if (in.ready || (in.timer.elapsed() < kIncompleteLimitMs && in.endpoint))
                continue;
            Incoming stale = m_incoming.takeAt(i);
            unwatch(stale);
            ::close(stale.fd);
        }
        if (m_sweep && std::none_of(m_incoming.cbegin(), m_incoming.cend(), [](const Incoming& in) { return !in.ready; }))
            m_sweep->stop();
    }

    QList<WindowEndpoint*> m_endpoints;
    QList<Incoming> m_incoming; // in the order accepted
    QList<Deferred> m_deferred;
    bool m_flushScheduled = false;
    QTimer* m_sweep = nullptr;
};

// ---- endpoints ----

WindowEndpoint::WindowEndpoint(const QString& title, int rank, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_title(title)
    , m_rank(rank)
    , m_window(window)
{
    static std::atomic<quint64> serial{0};
    m_serial = ++serial;
    RendezvousDispatcher::instance()->add(this);
    registerTitle();
}

WindowEndpoint::~WindowEndpoint()
{
    unregisterTitle();
    RendezvousDispatcher::instance()->remove(this);
}

bool WindowEndpoint::isRegistered() const
{
    return m_listenFd >= 0 && !m_markerPath.isEmpty();
}

WindowRef WindowEndpoint::ref() const
{
    return WindowRef{m_title, m_rank, qint64(::getpid()), m_socketPath};
}

void WindowEndpoint::setTitle(const QString& title)
{
    if (title == m_title && isRegistered())
        return;
    unregisterTitle();
    m_title = title;
    registerTitle();
}

void WindowEndpoint::registerTitle()
{
    if (m_title.isEmpty())
        return;
    QString error;
    const QString folder = RendezvousFolder(&error);
    if (folder.isEmpty()) {
        qWarning("rendezvous: %s; \"%s\" cannot be found by the suite's other programs "
                 "(remove that folder, or name another in ORVIK_RUNTIME_DIR)",
                 qPrintable(error), qPrintable(m_title));
        return;
    }
    removeStaleEntries(folder);
    const QString id = QStringLiteral("%1.%2").arg(::getpid()).arg(m_serial);
    m_socketPath = folder + QStringLiteral("/s.") + id;
    sockaddr_un addr;
    if (!fillAddress(m_socketPath, &addr)) {
        qWarning("rendezvous: runtime folder path too long: %s", qPrintable(folder));
        m_socketPath.clear();
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(addr.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        ::unlink(addr.sun_path);
        m_socketPath.clear();
        return;
    }
    m_listenFd = fd;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this,
            [this] { RendezvousDispatcher::instance()->acceptFrom(this, false); });
    m_notifier = notifier;

    // The marker names the title, the rank and the socket; it appears whole, by a rename.
    const QString name = QStringLiteral("%1.%2.%3").arg(encodeTitle(m_title)).arg(m_rank).arg(id);
    const QString temp = folder + QStringLiteral("/.") + name;
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_title.toUtf8()) < 0) {
        file.remove();
        return;
    }
    file.close();
    m_markerPath = folder + u'/' + name;
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_markerPath).constData()) != 0) {
        QFile::remove(temp);
        m_markerPath.clear();
    }
}

void WindowEndpoint::unregisterTitle()
{
    // The marker goes first, so nobody finds a socket that is about to close.
    if (!m_markerPath.isEmpty())
        QFile::remove(m_markerPath);
    m_markerPath.clear();
    if (m_notifier) {
        // Maybe called from the notifier's own signal: it goes later.
        static_cast<QSocketNotifier*>(m_notifier)->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    closeFd(m_listenFd);
    m_listenFd = -1;
    if (!m_socketPath.isEmpty())
        QFile::remove(m_socketPath);
    m_socketPath.clear();
}

qint64 WindowEndpoint::deliver(int kind, quint32 msg, qint64 wParam, qint64 lParam, const QString& text)
{
    QPointer<WindowEndpoint> self(this);
    switch (kind) {
    case KindFront:
        emit bringToFrontRequested();
        // As on Windows, a hidden window is not shown by being brought forward.
        if (self && m_window && m_window->isVisible())
            BringToFront(m_window);
        return 0;
    case KindMove:
        emit moveRequested(QPoint(int(wParam), int(lParam)));
        if (self && m_window)
            m_window->move(int(wParam), int(lParam));
        return 0;
    case KindSize:
        if (!m_window)
            return -1;
        return (qint64(m_window->width()) << 32) | quint32(m_window->height());
    default:
        break;
    }
    if (msg == WM_CLOSE) {
        emit closeRequested();
        if (self && m_window)
            m_window->close();
        return 0;
    }
    qint64 result = 0;
    if (m_handler) {
        Handler handler = m_handler; // the handler may replace itself or end the endpoint
        result = handler(msg, wParam, lParam, text);
    }
    if (self)
        emit messageReceived(msg, wParam, lParam, text);
    return result;
}

// ---- the sending side ----

namespace {

QList<Marker> findMarkers(const QString& title)
{
    QList<Marker> found;
    if (title.isEmpty())
        return found;
    const QString folder = RendezvousFolder();
    if (folder.isEmpty())
        return found;
    removeStaleEntries(folder);
    const QByteArray encoded = encodeTitle(title).toLatin1();
    const QByteArray expected = title.toUtf8();
    // Compared by hand, not by a name filter: a filter is a regular expression, and the first
    // one loads the expression engine at start-up.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const EntryName entry = splitEntryName(QFile::encodeName(name));
        if (entry.kind != EntryName::Marker || entry.encodedTitle.compare(encoded, Qt::CaseInsensitive) != 0)
            continue;
        const QString markerPath = folder + u'/' + name;
        const QByteArray nativeMarker = QFile::encodeName(markerPath);
        struct stat st {};
        if (::lstat(nativeMarker.constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || readMarker(nativeMarker, expected.size() + 1) != expected)
            continue;
        const QString socketPath = folder + QStringLiteral("/s.") + QString::fromLatin1(entry.id);
        int fd = -1;
        const Connect c = connectTo(socketPath, &fd);
        closeFd(fd);
        if (c == Connect::Gone) {
            // The owner died without cleaning up: its endpoint must not be found again.
            ::unlink(nativeMarker.constData());
            const QByteArray nativeSocket = QFile::encodeName(socketPath);
            if (isOurSocket(nativeSocket))
                ::unlink(nativeSocket.constData());
            continue;
        }
        found.append(Marker{WindowRef{title, entry.rank, entry.pid, socketPath},
                            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    std::stable_sort(found.begin(), found.end(), [](const Marker& a, const Marker& b) {
        if (a.ref.rank != b.ref.rank)
            return a.ref.rank > b.ref.rank;
        return a.mtimeNs > b.mtimeNs; // the newer window is on top
    });
    return found;
}

bool postRequest(const WindowRef& window, const Request& r)
{
    if (window.endpoint.isEmpty())
        return false;
    int fd = -1;
    if (connectTo(window.endpoint, &fd) != Connect::Ok)
        return false;
    // A small request into a fresh socket's buffer: written whole at once.
    const bool ok = writeAll(fd, encodeRequest(r));
    ::close(fd);
    return ok;
}

std::optional<qint64> sendRequest(const WindowRef& window, const Request& r, int timeoutMs)
{
    if (window.endpoint.isEmpty())
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    const bool dispatch = RendezvousDispatcher::onDispatchThread();
    RendezvousDispatcher* dispatcher = dispatch ? RendezvousDispatcher::instance() : nullptr;
    auto remaining = [&] { return qMax<qint64>(0, timeoutMs - timer.elapsed()); };

    // Handles what others send us for at most ms milliseconds, or until fd is ready.
    auto waitFor = [&](int fd, short events, qint64 ms) -> bool {
        std::vector<pollfd> fds;
        if (fd >= 0)
            fds.push_back(pollfd{fd, events, 0});
        if (dispatcher)
            dispatcher->pollSet(&fds);
        if (fds.empty()) {
            ::usleep(useconds_t(ms * 1000));
            return false;
        }
        const int n = ::poll(fds.data(), fds.size(), int(ms));
        if (n <= 0)
            return false;
        bool ready = false;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fd >= 0 && k == 0)
                ready = fds[k].revents != 0; // our own connection comes first
            else if (dispatcher && fds[k].revents)
                dispatcher->handleReady(fds[k]);
        }
        return ready;
    };

    int fd = -1;
    for (;;) {
        const Connect c = connectTo(window.endpoint, &fd);
        if (c == Connect::Ok)
            break;
        if (c == Connect::Gone || remaining() == 0)
            return std::nullopt;
        waitFor(-1, 0, qMin<qint64>(5, remaining()));
    }

    std::optional<qint64> result;
    const QByteArray request = encodeRequest(r);
    qsizetype written = 0;
    QByteArray reply;
    for (;;) {
        if (written < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + written, size_t(request.size() - written),
                                     MSG_NOSIGNAL);
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                break;
            if (remaining() == 0)
                break;
            waitFor(fd, POLLOUT, remaining());
            continue;
        }
        char buf[kReplySize];
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n > 0) {
            reply.append(buf, n);
            if (reply.size() >= kReplySize) {
                if (qFromLittleEndian<quint32>(reply.constData()) == kMagic)
                    result = qFromLittleEndian<qint64>(reply.constData() + 8);
                break;
            }
            continue;
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            break; // the window went away without answering
        if (remaining() == 0)
            break;
        waitFor(fd, POLLIN, remaining());
    }
    ::close(fd);
    return result;
}

} // namespace

QList<WindowRef> FindWindows(const QString& title)
{
    QList<WindowRef> refs;
    for (const Marker& m : findMarkers(title))
        refs.append(m.ref);
    return refs;
}

std::optional<WindowRef> FindWindow(const QString& title)
{
    const QList<Marker> found = findMarkers(title);
    if (found.isEmpty())
        return std::nullopt;
    return found.front().ref;
}

bool PostMessage(const WindowRef& window, quint32 msg, qint64 wParam, qint64 lParam,
                 const QString& handOverText)
{
    return postRequest(window, Request{KindPost, msg, wParam, lParam, handOverText});
}

std::optional<qint64> SendMessage(const WindowRef& window, quint32 msg, qint64 wParam, qint64 lParam,
                                  int timeoutMs, const QString& handOverText)
{
    return sendRequest(window, Request{KindSend, msg, wParam, lParam, handOverText}, timeoutMs);
}

bool CloseWindow(const WindowRef& window)
{
    return PostMessage(window, WM_CLOSE, 0, 0);
}

bool BringWindowToFront(const WindowRef& window)
{
    return postRequest(window, Request{KindFront, 0, 0, 0, {}});
}

bool MoveWindowTo(const WindowRef& window, int x, int y)
{
    return postRequest(window, Request{KindMove, 0, x, y, {}});
}

std::optional<QSize> WindowClientSize(const WindowRef& window, int timeoutMs)
{
    const std::optional<qint64> packed = sendRequest(window, Request{KindSize, 0, 0, 0, {}}, timeoutMs);
    if (!packed || *packed < 0)
        return std::nullopt;
    return QSize(int(*packed >> 32), int(quint32(*packed)));
}

} // namespace platform
