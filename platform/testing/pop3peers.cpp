/*
 * Gives POP3 tests three servers: a dovecot child process with a generated configuration, a relay
 * that records what clients send, and an in-process peer that answers from a table. The dovecot
 * object writes its files first, starts the process and then probes the port until it connects.
 * The relay polls its sockets on its own thread and passes the recorded bytes to the owner under a
 * mutex. The scripted peer runs on Qt signals: a connection gets a greeting, and each complete
 * line is recorded and answered.
 */
#include "pop3peers.h"

#include "loopbacklistener.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace platform {

bool EnterPrivateNetwork()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    QProcess ip;
    ip.start(QStringLiteral("ip"), {"link", "set", "lo", "up"});
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// --- dovecot ---

namespace {
constexpr unsigned NobodyId = 65534;
}

// QTemporaryDir makes its folder for the owner alone, so the mode is widened to 0755.
DovecotServer::DovecotServer()
{
    // Mail processes run as nobody and must reach the maildirs.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

// SIGTERM lets the dovecot master end its own children; SIGKILL follows only after 5 seconds. The
// wait comes before the members are destroyed, because m_dir then removes the folder dovecot
// writes to.
DovecotServer::~DovecotServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

namespace {
DovecotServer* SharedServer = nullptr;
// Stays true after a failed start and after StopShared, so later calls to Shared return null at
// once instead of entering another namespace.
bool SharedTried = false;
}

// Only the first call's port counts: a later call with another port gets the server already
// running on the first one.
DovecotServer* DovecotServer::Shared(quint16 port)
{
    if (!SharedTried) {
        SharedTried = true;
        if (Available() && EnterPrivateNetwork()) {
            SharedServer = new DovecotServer;
            if (!SharedServer->start(port))
                StopShared();
        }
    }
    return SharedServer;
}

void DovecotServer::StopShared()
{
    delete SharedServer;
    SharedServer = nullptr;
}

bool DovecotServer::Available()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("dovecot"), {"/usr/sbin", "/usr/bin"}).isEmpty();
}

QString DovecotServer::userDir(const QByteArray& user) const
{
    return m_dir.filePath(QStringLiteral("home/") + QString::fromLatin1(user));
}

void DovecotServer::writePasswd()
{
    QByteArray passwd;
    for (const auto& [name, password] : m_users) {
        const QByteArray home = QFile::encodeName(userDir(name));
        // User bob with password pw becomes
        // "bob:{PLAIN}pw:65534:65534::<home>::userdb_mail=maildir:<home>/Maildir"; the empty
        // fields are the comment and the shell. The colon separates fields, so names and passwords
        // must not contain one.
        passwd += name + ":{PLAIN}" + password + ':' + QByteArray::number(NobodyId) + ':'
                  + QByteArray::number(NobodyId) + "::" + home + "::userdb_mail=maildir:" + home + "/Maildir\n";
    }
    QFile f(m_dir.filePath(QStringLiteral("passwd")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(passwd);
}

void DovecotServer::setUser(const QByteArray& name, const QByteArray& password)
{
    // i-- steps back after a removal, so the entry that slides into the gap is looked at too; at i
    // = 0 it gives -1, which ++i brings back to 0.
    for (qsizetype i = 0; i < m_users.size(); ++i)
        if (m_users[i].first == name)
            m_users.removeAt(i--);
    m_users.append({name, password});
    writePasswd();
    const QString home = userDir(name);
    // The old home goes first, so setting an existing user again also drops that user's mail.
    QDir(home).removeRecursively();
    for (const char* sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp"})
        QDir().mkpath(home + '/' + QLatin1String(sub));
    // Root made these folders, but the mail processes run as nobody and must move and delete files
    // in them.
    for (const QString& dir : {home, home + "/Maildir", home + "/Maildir/new", home + "/Maildir/cur", home + "/Maildir/tmp"})
        ::chown(QFile::encodeName(dir).constData(), NobodyId, NobodyId);
}

void DovecotServer::addMessage(const QByteArray& user, const QByteArray& message)
{
    // The serial keeps names apart within one second: two messages become, for example,
    // 1700000000.1.test and 1700000000.2.test. It is never reset, so this also holds across users.
    const QString name = QStringLiteral("%1/Maildir/new/%2.%3.test")
                             .arg(userDir(user))
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++m_serial);
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(message);
    f.close();
    ::chown(QFile::encodeName(name).constData(), NobodyId, NobodyId);
}

int DovecotServer::messageCount(const QByteArray& user) const
{
    int count = 0;
    // Dovecot moves mail from new to cur when a session opens the mailbox, so both count; tmp is
    // for unfinished deliveries.
    for (const char* sub : {"/Maildir/new", "/Maildir/cur"})
        count += int(QDir(userDir(user) + QLatin1String(sub)).entryList(QDir::Files).size());
    return count;
}

// Empty while dovecot has not written a log yet.
QByteArray DovecotServer::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("log")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Returns true once a probe has connected, not merely once the process runs, so a test may connect
// straight away. On false the process may still be running; the destructor ends it.
bool DovecotServer::start(quint16 port)
{
    m_port = port;
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
    writePasswd();
    // The one passwd file serves both log-in checks and user lookup. TLS is off and plaintext
    // log-in allowed, so USER and PASS work over a bare socket.
    const QByteArray config =
        "base_dir = " + dir + "/run\n"
        "state_dir = " + dir + "/state\n"
        "log_path = " + dir + "/log\n"
        "ssl = no\n"
        "disable_plaintext_auth = no\n"
        "auth_failure_delay = 0\n"
        "protocols = pop3\n"
        "listen = 127.0.0.1\n"
        "passdb {\n  driver = passwd-file\n  args = " + dir + "/passwd\n}\n"
        "userdb {\n  driver = passwd-file\n  args = " + dir + "/passwd\n}\n"
        "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = "
        + QByteArray::number(port) + "\n  }\n}\n";
    QFile f(m_dir.filePath(QStringLiteral("dovecot.conf")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(config);
    f.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -F keeps dovecot in the foreground, so m_process is the master itself and state() and
    // terminate() act on it.
    m_process.start(QStringLiteral("dovecot"), {"-F", "-c", f.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // A refused probe is tried again after 50 ms, for about 10 seconds in all; a dovecot that has
    // exited, for example over a bad configuration, ends the wait early.
    while (timer.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(200)) {
            probe.waitForReadyRead(2000); // the greeting: dovecot is serving
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

// --- recording proxy ---

RecordingProxy::RecordingProxy(quint16 target) : m_target(target)
{
    // The socket listens before the thread starts, so port() can be used as soon as the
    // constructor returns, and early clients wait in the backlog.
    m_listener = ListenOnLoopback(8, &m_port);
    m_thread = std::thread([this] { run(); });
}

RecordingProxy::~RecordingProxy()
{
    // An idle run wakes from poll within 50 ms and sees the flag. The join must come before the
    // close, since run still uses the listener.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QByteArray RecordingProxy::clientBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

// One thread serves all connections; each accepted client is paired with its own connection to the
// target.
void RecordingProxy::run()
{
    struct Pair {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    while (!m_stop) {
        // Rebuilt each round: the listener is entry 0, and pair i has its client at 1 + 2i and its
        // server at 2 + 2i. Two pairs make 5 entries, and (5 - 1) / 2 gives back 2 as polled.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(m_target);
            if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                pairs.push_back({client, server});
            } else {
                ::close(client);
                ::close(server);
            }
        }
        // Pairs accepted in this round were not polled yet.
        const std::size_t polled = (fds.size() - 1) / 2;
        std::vector<Pair> open;
        for (std::size_t i = 0; i < polled; ++i) {
            const Pair p = pairs[i];
            bool ended = false;
            for (const bool fromClient : {true, false}) {
                const pollfd& f = fds[1 + i * 2 + (fromClient ? 0 : 1)];
                if (ended || !(f.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(f.fd, buffer, sizeof buffer, 0);
                // 0 is an orderly end and a negative value an error; either one, on either side,
                // closes both sockets of the pair.
                if (n <= 0) {
                    ended = true;
                    continue;
                }
                if (fromClient) {
                    // Recorded before it is forwarded, so a client that has the reply to a command
                    // finds that command in clientBytes.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_sent.append(buffer, n);
                }
                ::send(fromClient ? p.server : p.client, buffer, size_t(n), MSG_NOSIGNAL);
            }
            if (ended) {
                ::close(p.client);
                ::close(p.server);
            } else {
                open.push_back(p);
            }
        }
        for (std::size_t i = polled; i < pairs.size(); ++i)
            open.push_back(pairs[i]);
        pairs = std::move(open);
    }
    for (const Pair& p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}

// --- scripted peer ---

ScriptedPop3Peer::ScriptedPop3Peer()
    : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedPop3Peer::onConnection);
}

ScriptedPop3Peer::~ScriptedPop3Peer() = default;

quint16 ScriptedPop3Peer::port() const
{
    return m_server->serverPort();
}

// A second answer for the same word replaces the first, and applies from the next such command on.
void ScriptedPop3Peer::answer(const QByteArray& word, const Answer& answer)
{
    m_answers.insert(word, answer);
}

void ScriptedPop3Peer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->write("+OK scripted peer ready\r\n");
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // canReadLine holds back a partial command until its line end arrives; a chunk with
            // several commands gives one onLine call for each.
            while (socket->canReadLine())
                onLine(socket, socket->readLine().trimmed());
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// The fixed replies come before the table, so table entries for CAPA, AUTH, USER, PASS and QUIT
// are not consulted.
void ScriptedPop3Peer::onLine(QTcpSocket* socket, const QByteArray& line)
{
    // Kept in the client's own letter case, and with arguments, so a PASS line includes the
    // password; only the lookup word is upper-cased.
    m_commands.append(line);
    const QList<QByteArray> words = line.split(' ');
    const QByteArray word = words.first().toUpper();
    if (word == "CAPA" || word == "AUTH") {
        socket->write("-ERR not here\r\n");
        return;
    }
    if (word == "USER") {
        socket->write("+OK\r\n");
        return;
    }
    if (word == "PASS") {
        socket->write(m_refuseLogin ? "-ERR [AUTH] refused\r\n" : "+OK logged in\r\n");
        return;
    }
    if (word == "QUIT") {
        socket->write("+OK bye\r\n");
        // Closes only after the pending bytes, here the goodbye, are written.
        socket->disconnectFromHost();
        return;
    }
    Answer a;
    // The more specific entry wins: "TOP 2 0" looks for "TOP 2" first and then for "TOP".
    if (word == "TOP" && words.size() > 1 && m_answers.contains("TOP " + words.at(1)))
        a = m_answers.value("TOP " + words.at(1));
    else if (m_answers.contains(word))
        a = m_answers.value(word);
    else
        a.bytes = "-ERR unknown\r\n";
    // The connection stays open, so the client waits until its own timeout.
    if (a.silent)
        return;
    socket->write(a.bytes);
    if (a.endless) {
        // Header lines for as long as the client listens.
        auto* timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard] {
            // A tick adds 50 lines of 212 bytes, 10600 in all, and only while fewer than 65536
            // wait. A client that stops reading therefore stops the filler instead of growing the
            // buffer without end.
            if (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 65536)
                guard->write(QByteArray("X-Filler: ").append(QByteArray(200, 'x')).append("\r\n").repeated(50));
        });
        timer->start(1);
    }
}

} // namespace platform
