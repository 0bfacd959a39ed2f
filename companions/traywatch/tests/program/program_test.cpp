/*
 * Runs the built agent as a separate process and checks it from outside: a second start ends, an
 * address is announced to the main client or the client is started, code 6 makes it check again,
 * and a loopback answer leaves it offline. Tests that need a service write its host and the
 * connection speed to the ini files before they start the agent. Both sides then meet through
 * window titles and the shared folders. The fake service answers from this process's event loop,
 * so the tests wait with QTest::qWaitFor, which keeps that loop turning.
 */
#include "unit1.h"

#include "fakeaddressservice.h"
#include "inifile.h"
#include "printers.h"
#include "rendezvous.h"
#include "scriptedclient.h"
#include "suitedirs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace traywatch;

namespace {

constexpr int kWaitMs = 20000;

QString binary(const QString& name)
{
    return qEnvironmentVariable("ORVIK_BIN_DIR") + "/" + name;
}

// A traywatch process with this test's Windows folder and runtime folder (inherited).
class AgentProcess {
public:
    AgentProcess()
    {
        // The environment is copied at this point, so the test's folders must already be set; a
        // variable changed later does not reach the agent.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~AgentProcess()
    {
        // A failed assertion leaves the test early, with the agent still running. Killing it here
        // keeps it from outliving its test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start()
    {
        m_process.start(binary("traywatch"), {});
        // This tells only that the process runs. Its window comes later, so waitForTitle must
        // follow before a message is sent.
        return m_process.waitForStarted(kWaitMs);
    }
    // Its form has taken the title "OrvikAgent". The hidden application window bears it first
    // and acts on no message: a close sent before the form is there would be lost.
    bool waitForTitle()
    {
        return QTest::qWaitFor([this] {
            const auto agent = platform::FindWindow(AgentTitle);
            // The process id rules out a window of another agent, and the rank rules out the
            // application window. Until both fit, the look-up is repeated.
            return agent && agent->pid == m_process.processId() && agent->rank > platform::RankApplicationWindow;
        }, kWaitMs);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

class AgentProgramTest : public ::testing::Test {
protected:
    SuiteDirs dirs;

    // With ORVIK_BIN_DIR unset the path becomes "/traywatch", and the test stops here instead of
    // in a later wait.
    void SetUp() override { ASSERT_TRUE(QFileInfo(binary("traywatch")).isExecutable()); }

    // Call this before the agent starts. The speed decides where the address comes from: at 1 the
    // agent asks the given host, at 3 it goes by its own host name and sends no request.
    void installSuite(const QString& host, int speed)
    {
        orvik::IniFile("hubdesk.ini").writeString("Main", "install", dirs.programDir());
        dirs.writeProgramFile("servers.ini", "[servers]\r\n0=" + host.toLatin1() + "\r\n");
        dirs.writeProgramFile("Channels.ini",
                              "[Settings]\r\nConnectionSpeed=" + QByteArray::number(speed) + "\r\n");
    }
    // A stand-in main client in the install folder that notes the address it finds on start.
    void installFakeClient()
    {
        const QString path = dirs.programFile("hubdesk");
        // The script writes to a temporary name and then renames it. The test polls for the final
        // name, so it cannot see the file before its content is complete.
        SuiteDirs::writeFile(path, "#!/bin/sh\n"
                                   "grep -i '^localAddress=' \"$ORVIK_WINDOWS_DIR/hubdesk.ini\" "
                                   "> \"$(dirname \"$0\")/hubdesk-started.tmp\"\n"
                                   "mv \"$(dirname \"$0\")/hubdesk-started.tmp\" "
                                   "\"$(dirname \"$0\")/hubdesk-started\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static bool endAgent(AgentProcess& agent)
    {
        // The agent's form must be up by now, so call waitForTitle first. The result is true only
        // if the agent takes the close message and ends by itself with exit code 0.
        const auto ref = platform::FindWindow(AgentTitle);
        if (!ref || !platform::CloseWindow(*ref))
            return false;
        return agent.process().waitForFinished(kWaitMs) && agent.process().exitCode() == 0;
    }
};

TEST_F(AgentProgramTest, ASecondStartEndsAtOnce)
{
    AgentProcess first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForTitle());

    AgentProcess second;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.process().waitForFinished(kWaitMs));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // The wait above allows 20 seconds, so this tighter limit is what shows that the second start
    // does not linger.
    EXPECT_LT(timer.elapsed(), 5000);

    EXPECT_EQ(first.process().state(), QProcess::Running);
    // Windows that bear the title may belong only to the first process; one left by the second
    // would mislead later look-ups.
    for (const platform::WindowRef& w : platform::FindWindows(AgentTitle))
        EXPECT_EQ(w.pid, first.process().processId());

    // The close message ends it, and its titles go with it.
    EXPECT_TRUE(endAgent(first));
    EXPECT_FALSE(platform::FindWindow(AgentTitle).has_value());
}

TEST_F(AgentProgramTest, AnnouncesItsAddressAndChecksAgainOnCode6)
{
    FakeAddressService service;
    service.setReply(200, "10.77.0.11\r\n");
    installSuite(service.host(), 1);
    // Made before the agent, which would otherwise find no main client running when it has its
    // address.
    ScriptedClient client;
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.size() == 1; }, kWaitMs));
    EXPECT_EQ(client.received, QList<ReceivedCode>({{1, "10.77.0.11"}}));

    ASSERT_TRUE(agent.waitForTitle());
    // A different address is set before code 6 is sent. The second announcement can then only come
    // from a new request, not from a repeat of the first answer.
    service.setReply(200, "10.77.0.12\r\n");
    const auto agentRef = platform::FindWindow(AgentTitle);
    ASSERT_TRUE(agentRef.has_value());
    ASSERT_TRUE(platform::SendMessage(*agentRef, platform::WM_USER_NOTIFY, 0, 6, 5000).has_value());
    // At speed 1 the agent has to ask the service again, so its code 1 need not have arrived when
    // the send returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.size() == 2; }, kWaitMs));
    EXPECT_EQ(client.received.last(), (ReceivedCode{1, "10.77.0.12"}));
    EXPECT_EQ(service.requests.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("hubdesk-started")));
    EXPECT_TRUE(endAgent(agent));
}

// From connection speed 3 the agent's answer to code 6 sends code 1 back while we still wait
// for it: each side must serve the other's message meanwhile.
TEST_F(AgentProgramTest, Code6AnsweredWithCode1WhileTheClientWaitsDoesNotDeadlock)
{
    FakeAddressService service;
    installSuite(service.host(), 3);
    // The machine that runs the test may have no usable address of its own. The agent then has
    // nothing to announce, and the check for code 1 is left out.
    const bool ownAddressUsable = IsUsableAddress(LookUpOwnAddress());
    ScriptedClient client;
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(agent.waitForTitle());
    const auto agentRef = platform::FindWindow(AgentTitle);
    ASSERT_TRUE(agentRef.has_value());
    // The agent may already have announced itself on start, so the test looks at the growth of the
    // list and not at its size.
    const int before = int(client.received.size());

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(platform::SendMessage(*agentRef, platform::WM_USER_NOTIFY, 0, 6, 10000).has_value());
    // The send may wait up to 10 seconds. A deadlock that ends only when that limit is reached
    // would therefore still fail here.
    EXPECT_LT(timer.elapsed(), 5000);
    if (ownAddressUsable) {
        // The code 1 arrived during our own send.
        EXPECT_EQ(client.received.size(), before + 1);
        EXPECT_EQ(client.received.last().code, 1);
    }
    // Covers the start as well as code 6: at speed 3 neither may ask the service.
    EXPECT_TRUE(service.requests.isEmpty());
    EXPECT_TRUE(endAgent(agent));
}

TEST_F(AgentProgramTest, StartsTheMainClientWhenNoneRuns)
{
    // No ScriptedClient is made in this test; that is what leaves the agent without a main client.
    FakeAddressService service;
    service.setReply(200, "10.77.0.11\r\n");
    installSuite(service.host(), 1);
    installFakeClient();
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dirs.programFile("hubdesk-started")); },
                                kWaitMs));
    // The started script copied this line from hubdesk.ini, so the address must have been written
    // there before the client was started.
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("hubdesk-started")).trimmed(),
              "localAddress=10.77.0.11");
    ASSERT_TRUE(agent.waitForTitle());
    EXPECT_TRUE(endAgent(agent));
}

// The stand-in service answers a loopback caller with 127.0.0.1, which is no usable address.
TEST_F(AgentProgramTest, TheStandInServicesLoopbackAnswerLeavesItOffline)
{
    const QString serviceBinary = binary("orvik-service");
    ASSERT_TRUE(QFileInfo(serviceBinary).isExecutable()) << serviceBinary.toStdString();
    QProcess svc;
    // Port 0 lets the system choose, and the real port is then read from the end of the line the
    // service prints.
    svc.start(serviceBinary, {"--listen", "127.0.0.1:0", "--data", dirs.root() + "/service-data",
                              "--verbose"});
    ASSERT_TRUE(svc.waitForStarted(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return svc.canReadLine(); }, kWaitMs));
    const QString first = QString::fromUtf8(svc.readLine()).trimmed();
    const QString host = first.section(' ', -1);
    ASSERT_TRUE(first.startsWith("orvik-service: listening on ")) << first.toStdString();

    installSuite(host, 1);
    installFakeClient();
    orvik::IniFile("hubdesk.ini").writeString("Main", "localAddress", "10.1.1.1");
    ScriptedClient client;
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    // The reply lands in address.inf; the agent reads it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dirs.programFile("address.inf")); },
                                kWaitMs));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("address.inf")), "127.0.0.1\r\n");
    ASSERT_TRUE(agent.waitForTitle());
    // That nothing happens can only be seen after a while. The pause gives a wrong announcement or
    // client start the time to show up.
    QTest::qWait(300);
    EXPECT_TRUE(client.received.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("hubdesk-started")));
    EXPECT_EQ(orvik::IniFile("hubdesk.ini").readString("MAIN", "localAddress"), "0.0.0.0");
    EXPECT_TRUE(endAgent(agent));
    svc.terminate();
    svc.waitForFinished(5000);
}

} // namespace
