/*
 * Gives the session tests an HTTP server with scripted answers, a recorder for the session's hooks
 * and a fixture that begins each test with a reset session. The server works on the test's own
 * thread, so requests are taken in only while that thread processes events, as the wait functions
 * here do. A test writes its settings with configure, sets the credentials with signOn, brings the
 * connection up and waits for the job to end. Hooks and view are shared by the whole program, so
 * what is installed on construction is replaced or cleared on destruction.
 */
#include "sessionfakes.h"

#include "app/sessionwiring.h"
#include "session/login.h"
#include "session/sessionhooks.h"
#include "session/sessionstate.h"

#include "inifile.h"
#include "scramble.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>

ScriptedHttp::ScriptedHttp(Responder responder) : m_responder(std::move(responder))
{
    // Port 0 lets the system choose a free port.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

void ScriptedHttp::serve(QTcpSocket* socket)
{
    // A request can arrive in pieces, so each connection collects its own bytes. The buffer lives
    // until its socket is destroyed.
    auto* buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        if (buffer->contains("\r\n\r\n"))
            return; // one request per connection; the rest is ignored
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n"))
            return;
        // "GET /a?b=1 HTTP/1.1" splits into three parts, and the second is the target. A line with
        // fewer than two parts gives an empty target.
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
        m_targets << target;
        const Answer a = m_responder ? m_responder(target) : Answer{404, {}, false};
        // A held request is already listed in m_targets; its connection stays open and silent
        // until release().
        if (a.hold)
            m_held << socket;
        else
            answer(socket, a.status, a.body);
    });
}

void ScriptedHttp::answer(QTcpSocket* socket, int status, const QByteArray& body)
{
    const QByteArray reason = status == 200 ? "OK" : "Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->flush();
    // Sends the bytes without needing the event loop, so a test may block its thread right after
    // release() and the client still gets the answer.
    socket->waitForBytesWritten(2000);
    socket->disconnectFromHost();
}

QList<QByteArray> ScriptedHttp::paths() const
{
    QList<QByteArray> result;
    // "/login.asp?Login=a" becomes "/login.asp", and a target without a query stays whole.
    for (const QByteArray& target : m_targets)
        result << target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    return result;
}

int ScriptedHttp::held() const
{
    return int(m_held.size());
}

void ScriptedHttp::release(const QByteArray& body, int status)
{
    // The list is emptied before answering, so a request held from now on waits for the next
    // release. Sockets that have gone meanwhile are null and are skipped.
    const auto held = m_held;
    m_held.clear();
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket)
            answer(socket, status, body);
    }
}

// Takes a free port and gives it up again, so a connection to it is refused. Nothing reserves the
// port afterwards.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

HookRecorder::HookRecorder()
{
    hubdesk::SessionEventHooks& hooks = hubdesk::SessionHooks();
    // The hooks share ownership of the record and do not refer to the recorder, so a copy of a
    // hook still held by a job can run after the recorder has gone.
    const std::shared_ptr<Calls> calls = m_calls;
    hooks.ShowQuickTip = [calls](const QString& key) { calls->record("ShowQuickTip " + key); };
    hooks.SetBuddiesOffline = [calls] { calls->record("SetBuddiesOffline"); };
    hooks.StartRemoteUpdate = [calls] { calls->record("StartRemoteUpdate"); };
    hooks.ConnectDirectBuddies = [calls] { calls->record("ConnectDirectBuddies"); };
    hooks.ConnectLookedUpBuddies = [calls] { calls->record("ConnectLookedUpBuddies"); };
    hooks.LookupBuddies = [calls](const QString& name, const auto&, const std::atomic<bool>*) {
        calls->record("LookupBuddies " + name);
    };
    hooks.RunCommandUrl = [calls](const QString& url) { calls->record("RunCommandUrl " + url); };
    hooks.HandOverFile = [calls](const QString& path) { calls->record("HandOverFile " + path); };
}

HookRecorder::~HookRecorder()
{
    // Wires the program's own hooks again, so the recorder must not outlive the stretch of a test
    // that it is meant to watch.
    hubdesk::WireSessionHooks();
}

QStringList HookRecorder::calls() const
{
    // Hooks may be called from a job's thread while the test reads, so reading and recording take
    // the same lock.
    std::lock_guard lock(m_calls->mutex);
    return m_calls->lines;
}

void HookRecorder::Calls::record(const QString& call)
{
    std::lock_guard lock(mutex);
    lines << call;
}

SessionTest::SessionTest()
{
    hubdesk::ResetSession(nullptr);
    hubdesk::LoginRunning = false;
    hubdesk::AwayMode = false;
    hubdesk::UpdateCheckPending = true;
    hubdesk::LoginName.clear();
    hubdesk::LoginPassword.clear();
    hubdesk::HomeLeft = 800;
    hubdesk::SetForm1View(&view, &view);
    // What a log-in and the connection cause above the session happens as in the program.
    hubdesk::WireSessionHooks();
}

// The wait comes first because a job that is ending may still call the view, which is a member of
// this fixture and goes with it.
SessionTest::~SessionTest()
{
    EXPECT_TRUE(waitForLoginEnd()) << "a log-in job still runs at the end of the test";
    hubdesk::SetForm1View(nullptr);
}

// Replaces both files whole and then loads them, so a second call in one test leaves nothing of
// the first.
void SessionTest::configure(const QString& regsServer, const QString& contentHost, const QString& partner,
                            const QString& localAddress)
{
    dirs.writeProgramFile("servers.ini", "[servers]\r\n0=" + regsServer.toLatin1() +
                                             "\r\n[ContentHost]\r\n0=" + contentHost.toLatin1() + "\r\n");
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nlocalAddress=" + localAddress.toLatin1() +
                                             "\r\nVersion=1.0\r\nPartner=" + partner.toLatin1() +
                                             "\r\nuserPublicKey=orvik\r\n");
    hubdesk::LoadClientSettings();
}

void SessionTest::signOn(const QString& name, const QString& password)
{
    hubdesk::LoginName = name;
    // Lower-cased and trimmed before encoding, so " Secret " and "secret" give the same value.
    hubdesk::LoginPassword = hubdesk::ShortText(orvik::EncodePassword(password.toLower().trimmed()));
}

bool SessionTest::waitForLoginEnd(int ms)
{
    // Both must hold: the flag is down and the job object is gone, so nothing of the job is left
    // to run into the next step.
    return QTest::qWaitFor([] { return !hubdesk::LoginRunning && hubdesk::LoginThread.isNull(); }, ms);
}

bool SessionTest::waitForJobGone(const QPointer<QObject>& job, int ms)
{
    return QTest::qWaitFor([&job] { return job.isNull(); }, ms);
}
