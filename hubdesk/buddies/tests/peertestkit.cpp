/*
 * Drives a peer link from the other end of the wire and writes down what the link hands on. The
 * fixture sets the global session state, attaches the link to its server, starts listening and
 * then hooks in the recorder, so a test body starts with bob signed on and reachable. From there a
 * test sends bytes through a raw peer, lets the event loop turn in a bounded wait, and looks at
 * the recorded events, the model or the contact file. The link holds pointers into the fixture, so
 * it has to go first at the end.
 */
#include "peertestkit.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "httpget.h"
#include "inifile.h"
#include "scramble.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace peertest {

// --- RawPeer ---

RawPeer::RawPeer(quint16 port, const QHostAddress& from) : m_socket(std::make_unique<QTcpSocket>())
{
    // A null address leaves the choice of the local address to the system.
    if (!from.isNull())
        m_socket->bind(from);
    m_socket->connectToHost(QHostAddress::LocalHost, port);
    // Bounded; a connection that did not come about shows in isConnected().
    (void)QTest::qWaitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState
                                          || m_socket->state() == QAbstractSocket::UnconnectedState; },
                          5000);
}

RawPeer::RawPeer(QTcpSocket* accepted) : m_socket(accepted)
{
    // An accepted socket is born a child of its QTcpServer. Without a parent it belongs to
    // m_socket alone; otherwise a server destroyed first would delete it a second time.
    m_socket->setParent(nullptr);
}

std::unique_ptr<RawPeer> RawPeer::behindTheEventLoop(quint16 port, const QHostAddress& from)
{
    auto* socket = new QTcpSocket;
    socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, port);
    // Bounded; waits on this socket alone.
    (void)socket->waitForConnected(5000);
    // Taken over by the constructor for accepted sockets; this one has no parent to lose.
    return std::make_unique<RawPeer>(socket);
}

RawPeer::~RawPeer()
{
    // Drops the connection at once, unsent bytes included, unlike close().
    m_socket->abort();
}

bool RawPeer::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawPeer::send(const QByteArray& line)
{
    sendRaw(line + "\r\n");
}

void RawPeer::sendRaw(const QByteArray& bytes)
{
    m_socket->write(bytes);
    // Hands the bytes to the system now instead of at the next turn of the event loop.
    m_socket->flush();
}

std::optional<QByteArray> RawPeer::readLine(int ms)
{
    const auto complete = [this] {
        m_buffer += m_socket->readAll();
        return m_buffer.contains('\n');
    };
    // Looks at the buffer and the socket before waiting, so a second line that came along with the
    // first is returned at once. After a time-out a partial line stays in m_buffer for the next
    // call.
    if (!complete() && !QTest::qWaitFor(complete, ms))
        return std::nullopt;
    // With "ab\r\ncd" in the buffer end is 3: the line is "ab\r", four bytes are removed, "cd"
    // stays, and the CR is cut off below.
    const qsizetype end = m_buffer.indexOf('\n');
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Waits the full time in any case. Bytes left from earlier reads or a line without its end also
// count as noise, and they stay readable for readLine().
bool RawPeer::silentFor(int ms)
{
    QTest::qWait(ms);
    m_buffer += m_socket->readAll();
    return m_buffer.isEmpty();
}

bool RawPeer::waitForDisconnect(int ms)
{
    return QTest::qWaitFor([this] {
        // Keeps what came before the close, so readLine() can still return it afterwards.
        m_buffer += m_socket->readAll();
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }, ms);
}

void RawPeer::close()
{
    // Lets bytes still waiting to be written go out before the connection closes.
    m_socket->disconnectFromHost();
}

// --- FakeBuddy ---

FakeBuddy::FakeBuddy()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // Takes all connections pending at this moment, in the order the server gives them.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            m_callers.push_back(std::make_unique<RawPeer>(socket));
    });
}

// Hands out callers in order of arrival, each once. The peer stays owned by m_callers and keeps
// its address when the vector grows.
RawPeer* FakeBuddy::waitForCaller(int ms)
{
    if (!QTest::qWaitFor([this] { return qsizetype(m_callers.size()) > m_taken; }, ms))
        return nullptr;
    return m_callers[size_t(m_taken++)].get();
}

// Name and address go into the URL as they are, so they must not need escaping. A failed download,
// an unreadable reply and a refusal all give false.
bool LogInOn(const ServiceProcess& service, const QString& name, const QString& password,
             const QString& address)
{
    QTemporaryDir dir;
    const QString reply = dir.filePath(QStringLiteral("logon.htm"));
    const QString url = QStringLiteral("http://") + service.hostPort() + QStringLiteral("/login.asp?Login=") + name
                        + QStringLiteral("&Password=")
                        + orvik::EncodePassword(password.toLower().trimmed())
                        + QStringLiteral("&IPAddress=") + address
                        + QStringLiteral("&publickey=&RASType=1&version=1.0");
    if (!platform::DownloadToFile(url, reply).ok)
        return false;
    QFile file(reply);
    return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("success");
}

// --- Recorder ---

QString Byte(int value)
{
    return orvik::Ansi::decode(QByteArray(1, char(value)));
}

// The hooks keep a pointer to this recorder, which must therefore outlive the link or at least its
// last call.
void Recorder::attach(hubdesk::PeerLink& link)
{
    using hubdesk::PeerRequest;
    const auto text = [](const QByteArray& bytes) { return orvik::Ansi::decode(bytes); };
    hubdesk::PeerExtensions& x = link.Extensions();
    x.chatWindowKeys = [this] { return chatWindows; };
    x.chatWindowExists = [this](const QString& key) { return chatWindows.contains(key, Qt::CaseInsensitive); };
    x.dispatchChatLine = [this, text](const QString& key, const QByteArray& line) {
        events << "chat " + key + ' ' + text(line);
    };
    x.writeToPlugins = [this, text](const QByteArray& line) { events << "all " + text(line); };
    x.writeToPlugin = [this, text](const QString& pid, const QByteArray& line) {
        // Only the pids a test put into plugins take a line; for others nothing is recorded and
        // the link gets false.
        if (!plugins.contains(pid))
            return false;
        events << "plugin " + pid + ' ' + text(line);
        return true;
    };
    x.copyToEventPlugins = [this, text](const QByteArray& line) { events << "copy " + text(line); };
    x.storeENote = [this, text](const QString& sender, const QByteArray& a, const QByteArray& b) {
        events << "note " + sender + ' ' + text(a) + ' ' + text(b);
    };
    x.showRequest = [this, text](const PeerRequest& request) {
        // The three texts are filled in by one arg() call, so a %1 inside one of them is not taken
        // for a place marker.
        events << QStringLiteral("request %1 %2 %3 %4")
                      .arg(int(request.mode))
                      .arg(request.buddy, request.param1, text(request.param2));
        // The request is recorded whatever dialogs says; dialogs only sets the answer the link
        // gets.
        requests << request;
        return dialogs;
    };
    x.isOpenOffer = [this](const QString& sender, const QString& path) {
        return offers.contains(sender + '|' + path);
    };
    x.startSendFile = [this](const QString& sender, const QString& path, const QString& port) {
        events << "sendfile " + sender + ' ' + path + ' ' + port;
    };
    x.showPresenceStrip = [this](const QString& name, bool on) {
        events << "strip " + name + (on ? " on" : " off");
    };
}

// Empties events only; requests keeps growing until the test ends.
QStringList Recorder::take()
{
    QStringList out = events;
    events.clear();
    return out;
}

// --- PeerFixture ---

PeerFixture::PeerFixture()
{
    using namespace hubdesk;
    // These are globals that live on from test to test, so each fixture sets them anew.
    LoginName = QStringLiteral("bob");
    UserEmail = QStringLiteral("bob@example.com");
    LocalAddress = QStringLiteral("10.0.0.5");
    IlsServer.clear();
    UserPublicKey.clear();
    LoggedIn = true;
    Connected = true;
    AwayMode = false;
    AwayMessage = QStringLiteral("(no message)");
    SoundOn = false;
    SelectedBuddy = nullptr;
    LastBuddyIndex = -1;
    // Needs LoginName, set above.
    orvik::ForceFolders(orvik::UserFolder(LoginName));

    server.setPort(0);
    link = std::make_unique<PeerLink>();
    // Attached before the server listens, so no connection can come in ahead of the link.
    link->AttachPipeServer(&server);
    server.listen("127.0.0.1");
    events.attach(*link);
}

PeerFixture::~PeerFixture()
{
    // The recorder is declared after the link and would be destroyed before it, while the link's
    // hooks still point at it.
    link.reset();
    hubdesk::LoggedIn = false;
    hubdesk::Connected = false;
}

QString PeerFixture::contactPath(const QString& name) const
{
    return orvik::JoinPath(orvik::UserFolder(hubdesk::LoginName), name + QStringLiteral(".cnt"));
}

void PeerFixture::addContact(const QString& name, const QByteArray& friendKeys)
{
    // Replaces a file of the same name. Each key in friendKeys brings its own CR LF, as in
    // "BLOCK=1\r\n".
    SuiteDirs::writeFile(contactPath(name), "[Friend]\r\nUserID=" + name.toLatin1() + "\r\n" + friendKeys);
    link->LoadBuddies(false);
}

QString PeerFixture::contactValue(const QString& name, const QString& key) const
{
    return orvik::IniFile(contactPath(name)).readString(QStringLiteral("Friend"), key);
}

QByteArray PeerFixture::line(const QString& command, const QString& sender, const QString& a, const QString& b)
{
    return hubdesk::BuildPeerLine(command, sender, a, b);
}

std::unique_ptr<RawPeer> PeerFixture::hello(const QString& sender, const QString& callee, const QString& email)
{
    auto peer = std::make_unique<RawPeer>(port());
    peer->send(line(QStringLiteral("inf"), sender, email.isEmpty() ? sender + QStringLiteral("@example.com") : email,
                    callee));
    return peer;
}

// Rests on TCP keeping the order of lines and on the link copying a ping to the event plug-ins, so
// sender must be someone the link listens to on this connection.
bool PeerFixture::drain(RawPeer& peer, const QString& sender)
{
    const QByteArray marker = line(QStringLiteral("ping"), sender, QString(), QStringLiteral("drain"));
    const QString copy = QStringLiteral("copy ") + orvik::Ansi::decode(marker);
    peer.send(marker);
    const bool seen = QTest::qWaitFor([&] { return events.events.contains(copy); }, 5000);
    events.events.removeAll(copy);
    return seen;
}

std::unique_ptr<RawPeer> PeerFixture::online(const QString& name)
{
    auto peer = hello(name);
    const std::optional<QByteArray> answer = peer->readLine();
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions that return
    // void.
    EXPECT_EQ(answer, QByteArray(1, hubdesk::HelloAccepted)) << name.toStdString();
    // The answer may be read before the test has seen the model change, so the state is waited for
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyOnline(name); }, 5000)) << name.toStdString();
    return peer;
}

} // namespace peertest
