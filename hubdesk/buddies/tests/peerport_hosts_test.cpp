// The peer port against a flood from another machine: test hosts on a network of their own
// (scripts/hosts, 10.77.30), the peer link in this process on the bridge. One host holds 150
// silent connections open; a listed buddy on another host must still be answered, and the
// silent ones must not be kept past the hello time-out.
#include "peertestkit.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

#include <unistd.h>

using namespace hubdesk;
using namespace peertest;

namespace {

const QString Net = QStringLiteral("10.77.30");
const QString Gateway = Net + QStringLiteral(".1");
constexpr int Silent = 150;

QString hostsScript() { return QStringLiteral(ORVIK_HOSTS_SCRIPT); }

// Opens n connections to host:port and keeps them open, silent, for the given seconds; prints
// "open" once all are open, then "<closed> <longest seconds from open to close>".
const char* const FloodScript = R"(
import select, socket, sys, time
host, port, n, hold = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
socks, opened, closed = [], {}, {}
for i in range(n):
    s = socket.create_connection((host, port))
    opened[s] = time.monotonic()
    socks.append(s)
print("open", flush=True)
end = time.monotonic() + hold
while time.monotonic() < end and len(closed) < n:
    ready, _, _ = select.select([s for s in socks if s not in closed], [], [], 0.1)
    for s in ready:
        try:
            data = s.recv(100)
        except OSError:
            data = b""
        if not data:
            closed[s] = time.monotonic() - opened[s]
print(len(closed), "%.2f" % max(closed.values(), default=0.0), flush=True)
)";

// A buddy's hello; prints the answer byte in hex and the seconds it took.
const char* const HelloScript = R"(
import socket, sys, time
start = time.monotonic()
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=30)
s.sendall(b'\xfbinf,ann,"ann@example.com","bob"\r\n')
answer = s.recv(1)
print(answer.hex(), "%.2f" % (time.monotonic() - start), flush=True)
)";

class PeerPortFlood : public PeerFixture {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "test hosts need root";
        ASSERT_TRUE(base.isValid());
        QProcess::execute(hostsScript(), {"down", "--net", Net});
        QProcess up;
        up.start(hostsScript(), {"up", "--net", Net, "--base", base.path(), "flood", "buddy"});
        ASSERT_TRUE(up.waitForFinished(20000) && up.exitCode() == 0)
            << up.readAllStandardError().toStdString();
        hostsUp = true;
        server.close();
        ASSERT_TRUE(server.listen(Gateway));
    }
    void TearDown() override
    {
        if (flood.state() != QProcess::NotRunning) {
            flood.kill();
            flood.waitForFinished(5000);
        }
        if (hostsUp)
            QProcess::execute(hostsScript(), {"down", "--net", Net});
    }
    QStringList onHost(const QString& host, const char* script, const QStringList& arguments) const
    {
        return QStringList{"exec", "--net", Net, host, "--", "python3", "-c", QString::fromLatin1(script)}
               + arguments;
    }

    QTemporaryDir base;
    bool hostsUp = false;
    QProcess flood;
};

TEST_F(PeerPortFlood, ABuddyIsAnsweredWhileAnotherHostHoldsSilentConnections)
{
    addContact("ann");
    flood.start(hostsScript(), onHost("flood", FloodScript,
                                      {Gateway, QString::number(port()), QString::number(Silent), "14"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.canReadLine(); }, 20000)) << flood.readAllStandardError().toStdString();
    ASSERT_EQ(flood.readLine().trimmed(), "open");

    QProcess buddy;
    buddy.start(hostsScript(), onHost("buddy", HelloScript, {Gateway, QString::number(port())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buddy.state() == QProcess::NotRunning; }, 20000));
    const QList<QByteArray> answer = buddy.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(answer.size(), 2) << buddy.readAllStandardError().toStdString();
    EXPECT_EQ(answer.at(0), "fc");
    EXPECT_LT(answer.at(1).toDouble(), 15.0);
    std::cout << "buddy answered " << answer.at(0).toStdString() << " after " << answer.at(1).toStdString() << " s\n";

    // Every silent one is closed, none later than the time-out allows (with a second's slack
    // for the hosts' own scheduling).
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.canReadLine(); }, 20000));
    const QList<QByteArray> closed = flood.readLine().trimmed().split(' ');
    ASSERT_EQ(closed.size(), 2);
    EXPECT_EQ(closed.at(0).toInt(), Silent);
    EXPECT_LE(closed.at(1).toDouble(), PeerHelloTimeoutMs / 1000.0 + 1.0);
    std::cout << closed.at(0).toStdString() << " silent connections closed, the last after "
              << closed.at(1).toStdString() << " s\n";
}

} // namespace
