/*
 * Runs the built agent on a test host with its own network and checks that it finds that host's
 * address, first through the service and then through its host name. A script brings the host up
 * and removes it; the service listens on the bridge, while the test process plays the main client
 * and meets the agent through the host's Windows and runtime folders. The order is fixed: the host
 * gives the folders and the gateway, the service then gives its port, and only after that can
 * servers.ini be written and the agent started.
 */
#include "unit1.h"

#include "inifile.h"
#include "printers.h"
#include "rendezvous.h"
#include "scriptedclient.h"
#include "suitedirs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace traywatch;

namespace {

// Upper limit in milliseconds for a single wait. A wait ends as soon as its condition holds, so
// only a failing run takes this long.
constexpr int kWaitMs = 20000;

QString binDir() { return qEnvironmentVariable("ORVIK_BIN_DIR"); }
QString hostsScript() { return QStringLiteral(ORVIK_HOSTS_SCRIPT); }

// One test host on a network of its own, torn down with the object.
class TestHost {
public:
    // The process id picks the third number of the network, from 1 to 250: id 1234 leaves 234, so
    // the network is 10.79.235.
    TestHost()
        : m_net(QStringLiteral("10.79.%1").arg(getpid() % 250 + 1))
    {
    }
    ~TestHost()
    {
        // This runs even when up failed or was never called, as in a skipped test, and its result
        // is ignored.
        QProcess::execute(hostsScript(), {"down", "--net", m_net});
    }
    bool up(const QString& base)
    {
        QProcess p;
        p.start(hostsScript(), {"up", "--net", m_net, "--base", base, "agent"});
        if (!p.waitForFinished(kWaitMs) || p.exitCode() != 0) {
            ADD_FAILURE() << "hosts up: " << p.errorString().toStdString() << " "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        // The script must print exactly three fields parted by single blanks, the second being the
        // address and the third the host's folder. A folder name with a blank in it would make
        // four fields and fail here.
        const QStringList fields = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
        if (fields.size() != 3)
            return false;
        address = fields.at(1);
        dir = fields.at(2);
        return true;
    }
    QStringList execArguments(const QStringList& command) const
    {
        return QStringList{"exec", "--net", m_net, "agent", "--"} + command;
    }
    QString gateway() const { return m_net + ".1"; }

    QString address;
    QString dir;

private:
    QString m_net;
};

class AgentOnAHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves the test body out, but TearDown still runs, which is why it looks at the
        // state of both processes first.
        if (geteuid() != 0)
            GTEST_SKIP() << "test hosts need root";
        ASSERT_TRUE(QFileInfo(binDir() + "/traywatch").isExecutable());
        ASSERT_TRUE(QFileInfo(binDir() + "/orvik-service").isExecutable());
        ASSERT_TRUE(base.isValid());
        ASSERT_TRUE(host.up(base.path()));
        // This process meets the host's programs through the host's own folders.
        qputenv("ORVIK_WINDOWS_DIR", (host.dir + "/windows").toLocal8Bit());
        qputenv("ORVIK_RUNTIME_DIR", (host.dir + "/runtime").toLocal8Bit());
    }
    void TearDown() override
    {
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished(5000);
        }
        if (service.state() != QProcess::NotRunning) {
            service.terminate();
            service.waitForFinished(5000);
        }
    }
    // The stand-in service on the bridge, reachable from the host; false when it fails.
    bool startService()
    {
        service.start(binDir() + "/orvik-service",
                      {"--listen", host.gateway() + ":0", "--data", base.path() + "/service", "--verbose"});
        if (!service.waitForStarted(kWaitMs) || !QTest::qWaitFor([&] { return service.canReadLine(); }, kWaitMs))
            return false;
        // The port was given as 0, so the system chose it and the service's first line is the only
        // place to learn it. The last word of that line is taken as host and port.
        serviceHost = QString::fromUtf8(service.readLine()).trimmed().section(' ', -1);
        return serviceHost.startsWith(host.gateway() + ":");
    }
    int addressRequests()
    {
        // A read returns only what has arrived since the last one, so the text is gathered and
        // counted anew. The result is the total since the service started, and a line split over
        // two reads still counts.
        serviceLog += QString::fromUtf8(service.readAllStandardError());
        return int(serviceLog.count("/IPrequest.asp"));
    }
    // Needs serviceHost, so startService must have succeeded. A second call changes the speed
    // under a running agent, which has to read the files again to notice.
    void installSuite(int speed)
    {
        const QString program = host.dir + "/program";
        orvik::IniFile("hubdesk.ini").writeString("Main", "install", program);
        SuiteDirs::writeFile(program + "/servers.ini", "[servers]\r\n0=" + serviceHost.toLatin1() + "\r\n");
        SuiteDirs::writeFile(program + "/Channels.ini",
                             "[Settings]\r\nConnectionSpeed=" + QByteArray::number(speed) + "\r\n");
    }
    bool startAgent()
    {
        agent.setProcessChannelMode(QProcess::ForwardedChannels);
        agent.start(hostsScript(), host.execArguments({"env", "QT_QPA_PLATFORM=offscreen",
                                                       binDir() + "/traywatch"}));
        // The process started here is the script, so success does not yet mean that the agent runs
        // or has a window.
        return agent.waitForStarted(kWaitMs);
    }

    // Members are destroyed from the last to the first: the processes go before the host, and the
    // host is taken down before the folder it was built in is deleted.
    QTemporaryDir base;
    TestHost host;
    QProcess service;
    QString serviceHost;
    QString serviceLog;
    QProcess agent;
};

// On a host with a real address the service's answer is usable: the agent records it and
// tells the main client; then, from connection speed 3, its own host name gives the same
// address without asking the service.
TEST_F(AgentOnAHost, FindsTheHostsAddressFromTheServiceAndFromItsHostName)
{
    ASSERT_TRUE(startService());
    installSuite(1);
    // The client must exist before the agent starts, so that the agent finds a main client to
    // tell.
    ScriptedClient client;
    ASSERT_TRUE(startAgent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.received.isEmpty(); }, kWaitMs));
    EXPECT_EQ(client.received, QList<ReceivedCode>({{1, host.address}}));
    EXPECT_EQ(addressRequests(), 1);

    ASSERT_TRUE(QTest::qWaitFor([] { return platform::FindWindow(AgentTitle).has_value(); }, kWaitMs));
    installSuite(3);
    const auto agentRef = platform::FindWindow(AgentTitle);
    ASSERT_TRUE(agentRef.has_value());
    // The agent answers code 6 with code 1 while we still wait for it.
    ASSERT_TRUE(platform::SendMessage(*agentRef, platform::WM_USER_NOTIFY, 0, 6, 10000).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.received.size() == 2; }, kWaitMs));
    EXPECT_EQ(client.received.last(), (ReceivedCode{1, host.address}));
    // Leaves time for a late request to reach the service's log; without it, a count still at 1
    // would prove little.
    QTest::qWait(100);
    EXPECT_EQ(addressRequests(), 1);

    ASSERT_TRUE(platform::CloseWindow(*agentRef));
    EXPECT_TRUE(agent.waitForFinished(kWaitMs));
}

} // namespace
