#pragma once
// Test helpers of the session code: a main window that records what it is told, a small HTTP
// server whose answers the test scripts (and may hold back), and the stand-in service as a
// child process on a free loopback port.
#include "session/mainwindowview.h"
#include "serviceprocess.h"
#include "suitedirs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <gtest/gtest.h>

// The main window as the session code sees it. Every call is recorded as one line:
// "Lock", "Unlock", "UpdateStatusLine", "ChnName <text>", "Status <text>", "Color <#rrggbb>",
// "ClearSearchBox", "ClearPeerConnections", "ClearChatWindows", "Move <left>".
class FakeMainWindow : public QObject, public hubdesk::MainWindowView {
public:
    FakeMainWindow(int left = 0, int screenWidth = 1024) : m_left(left), m_screenWidth(screenWidth) {}

    void LockMainWindow() override { record("Lock"); heartbeat = false; }
    void UnlockMainWindow() override { record("Unlock"); heartbeat = true; }
    void UpdateStatusLine() override { record("UpdateStatusLine"); }
    void SetChannelName(const QString& text) override { channelName = text; record("ChnName " + text); }
    void SetStatusText(const QString& text) override { statusText = text; record("Status " + text); }
    void SetStatusColor(const QColor& color) override
    {
        statusColor = color;
        record("Color " + color.name());
    }
    void ClearSearchBox() override { record("ClearSearchBox"); }
    void ClearPeerConnections() override { record("ClearPeerConnections"); }
    void ClearChatWindows() override { record("ClearChatWindows"); }
    int WindowLeft() const override { return m_left; }
    int ScreenWidth() const override { return m_screenWidth; }
    void MoveWindowLeft(int left) override
    {
        m_left = left;
        record("Move " + QString::number(left));
    }

    void setLeft(int left) { m_left = left; }
    int left() const { return m_left; }

    QStringList calls;
    QString channelName;
    QString statusText;
    QColor statusColor;
    bool heartbeat = false;

private:
    void record(const QString& call) { calls << call; }
    int m_left;
    int m_screenWidth;
};

// A loopback HTTP server for one test. Each request is answered by the responder, or held
// until release() when the responder says so. Targets are recorded as they came on the wire.
class ScriptedHttp : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hold = false;
    };
    using Responder = std::function<Answer(const QByteArray& target)>;

    explicit ScriptedHttp(Responder responder);
    quint16 port() const { return m_server.serverPort(); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    QList<QByteArray> targets() const { return m_targets; }
    // The paths of the requests (the targets without their query).
    QList<QByteArray> paths() const;
    int held() const;
    // Answers every held request and writes the answers out before it returns, so the client
    // can read them while the test's thread does not serve events.
    void release(const QByteArray& body, int status = 200);
    void setResponder(Responder responder) { m_responder = std::move(responder); }

private:
    void serve(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, int status, const QByteArray& body);

    QTcpServer m_server;
    Responder m_responder;
    QList<QByteArray> m_targets;
    QList<QPointer<QTcpSocket>> m_held;
};

// A loopback port where nothing listens.
quint16 ClosedPort();

// The stand-in service (build/bin/orvik-service) with its own data folder, and what it logged.

// Puts recorders in place of what the session's hooks reach above it, one line per call:
// "ShowQuickTip <key>", "SetBuddiesOffline", "StartRemoteUpdate", "ConnectDirectBuddies",
// "ConnectLookedUpBuddies", "LookupBuddies <name>" (from the log-in job's thread),
// "RunCommandUrl <url>", "HandOverFile <path>". The program's wiring returns at the end; a job
// that outlives the recorder still records into the calls it shares.
class HookRecorder {
public:
    HookRecorder();
    ~HookRecorder();
    QStringList calls() const;

private:
    struct Calls {
        std::mutex mutex;
        QStringList lines;
        void record(const QString& call);
    };
    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
};

// A signed-on session with a main window, in a program folder of its own. The session state is
// set afresh before each test; a log-in job still running at the end is waited for.
class SessionTest : public ::testing::Test {
protected:
    SessionTest();
    ~SessionTest() override;

    // servers.ini naming the log-in host and the content host, and hubdesk.ini with the local
    // address and partner; then the settings are loaded as at sign-on.
    void configure(const QString& regsServer, const QString& contentHost,
                   const QString& partner = QStringLiteral("orvik"),
                   const QString& localAddress = QStringLiteral("10.0.0.5"));
    // The signed-on user, with the password as the sign-on window stores it.
    void signOn(const QString& name, const QString& password);
    // Waits (bounded) until no log-in job runs any more and its end handler has run.
    bool waitForLoginEnd(int ms = 15000);
    // Waits (bounded) until the job object is gone.
    static bool waitForJobGone(const QPointer<QObject>& job, int ms = 15000);

    SuiteDirs dirs;
    FakeMainWindow view{800, 1024};
};
