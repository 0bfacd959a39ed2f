/*
 * Tests line-based TCP from the inside out: first the splitter that cuts a byte stream into lines,
 * then server, client and connection over the loopback interface, and last the text form of
 * addresses. Both ends of each connection live on one thread, so tests wait by turning the event
 * loop. Raw sockets serve as peers wherever the exact bytes, a refused connection or a reader that
 * does not read matters. Signal spies record connects and disconnects, and a short extra wait
 * after an expected event catches one that comes twice or too many.
 */
#include "linesocket.h"
#include "linesplitter.h"
#include "loopback_helpers.h"
#include "printers.h"
#include "recorders.h"
#include "turns.h"
#include "workslices.h"

#include <QCoreApplication>
#include <QMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

// Takes the size explicitly so that a literal with a NUL inside is kept whole.
QByteArray Bytes(const char* text, qsizetype size)
{
    return QByteArray(text, size);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Framing

TEST(LineSplitter, Framing)
{
    // The field pending is what the splitter still holds after the last chunk without having seen
    // a line end. It is empty after an overflow, as the table shows.
    struct Case {
        const char* name;
        qsizetype bufferSize;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
        bool overflow;
        QByteArray pending;
    };
    // The buffer size counts the line end too. With 6, "abcd" plus CR LF and "abcde" plus LF both
    // take 6 bytes and fit, while "abcde" plus CR LF takes 7 and does not. Six bytes without an
    // end are too long already, as no room is left for one. Lines completed before the long one
    // are still handed out, and nothing after it is.
    const Case cases[] = {
        {"CR LF ends a line", 4096, {"abc\r\n"}, {"abc"}, false, ""},
        {"a bare LF ends one too", 4096, {"abc\ndef\n"}, {"abc", "def"}, false, ""},
        {"a lone CR is data", 4096, {"a\rb\r\n"}, {"a\rb"}, false, ""},
        {"only the CR right before LF goes", 4096, {"a\r\r\n"}, {"a\r"}, false, ""},
        {"CR and LF in separate reads", 4096, {"abc\r", "\ndef\r", "\n"}, {"abc", "def"}, false, ""},
        {"empty lines count", 4096, {"\r\n\n"}, {"", ""}, false, ""},
        {"an unended line waits", 4096, {"abc\r\nde", "f"}, {"abc"}, false, "def"},
        {"NUL and markers pass", 4096, {Bytes("\xFB\x00,\xFC\r\n", 6)}, {Bytes("\xFB\x00,\xFC", 4)}, false, ""},
        {"line with CR LF fills the buffer", 6, {"abcd\r\n"}, {"abcd"}, false, ""},
        {"line with LF fills the buffer", 6, {"abcde\n"}, {"abcde"}, false, ""},
        {"one byte more is too long", 6, {"abcde\r\n"}, {}, true, ""},
        {"too long even before its end", 6, {"abc", "def"}, {}, true, ""},
        {"lines before the long one still count", 6, {"ab\r\ncd\r\nabcdefgh\r\nzz\r\n"}, {"ab", "cd"}, true, ""},
        {"nothing after the long one", 6, {"abcdefgh", "\r\nok\r\n"}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter(c.bufferSize);
        QList<QByteArray> lines;
        bool fits = true;
        // feed stands on the left of the && so that it still runs after an overflow; the other way
        // round the later chunks would be skipped and the case for them would test nothing.
        for (const QByteArray& chunk : c.chunks)
            fits = splitter.feed(chunk, lines) && fits;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(!fits, c.overflow);
        EXPECT_EQ(splitter.overflowed(), c.overflow);
        EXPECT_EQ(splitter.pending(), c.pending);
    }
}

// Feeds one stream to two splitters, in one piece and in 20000 pieces of a byte, so neither the
// lines nor the overflow may depend on where reads happen to cut.
TEST(LineSplitter, ByteAtATimeGivesTheSameLines)
{
    const QByteArray stream = loopback::Pattern(20000);
    LineSplitter whole(64), single(64);
    QList<QByteArray> a, b;
    const bool fitsWhole = whole.feed(stream, a);
    bool fitsSingle = true;
    for (char c : stream)
        fitsSingle = single.feed(&c, 1, b) && fitsSingle;
    EXPECT_EQ(a, b);
    EXPECT_EQ(fitsWhole, fitsSingle);
}

// ---------------------------------------------------------------------------------------------
// Server, client and connection

namespace {

// The fixture's own handler is connected first, and Qt calls handlers in the order of connection.
// A line is therefore already in m_serverLines when a handler added by a test runs.
class LineSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free one, so port() gives a usable number only after
        // listen().
        m_server.setPort(0);
        ASSERT_TRUE(m_server.listen()) << m_server.errorString().toStdString();
        QObject::connect(&m_server, &LineServer::lineReceived, [this](LineSocket* s, const QByteArray& line) {
            m_serverLines.append(line);
            m_lastSocket = s;
        });
    }

    // A raw client, to see exactly what goes over the wire.
    std::unique_ptr<QTcpSocket> RawClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_server.port());
        // The kernel completes the connection before the server has accepted it, so success here
        // does not mean that the server knows the client yet. Tests that need its socket wait for
        // newConnection as well.
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    }

    // Turns the event loop instead of blocking on the socket, because the server that has to close
    // the connection runs on this same thread.
    static bool WaitDisconnected(QTcpSocket& socket)
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000);
    }

    LineServer m_server;
    QList<QByteArray> m_serverLines;
    // A guarded pointer, as the server deletes a connection's socket after it has closed.
    QPointer<LineSocket> m_lastSocket;
};

// Gives the 254 byte values that may stand in any line: 0 to 255 without 10 and 13, with NUL and
// the values above 127 included.
QByteArray EveryByteButCrLf()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all += static_cast<char>(b);
    }
    return all;
}

} // namespace

TEST_F(LineSockets, ClientAndServerCarryEveryByteButCrLf)
{
    const QByteArray line = EveryByteButCrLf();
    // The echo has a prefix, so even the empty line comes back as something that can be told from
    // a lost one.
    QObject::connect(&m_server, &LineServer::lineReceived, [](LineSocket* s, const QByteArray& l) {
        s->writeLine("echo:" + l);
    });
    LineClient client;
    QSignalSpy connected(&client, &LineClient::connected);
    QList<QByteArray> clientLines;
    QObject::connect(&client, &LineClient::lineReceived,
                     [&](LineSocket*, const QByteArray& l) { clientLines.append(l); });
    client.connectToHost("127.0.0.1", m_server.port());
    ASSERT_TRUE(connected.wait(3000));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.socket()->peerAddress(), "127.0.0.1");

    EXPECT_TRUE(client.writeLine(line));
    // An empty line is a line of its own: it goes out as a bare CR LF and arrives as an empty
    // array, not as nothing.
    EXPECT_TRUE(client.writeLine(""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientLines.size() == 2; }, 3000));
    EXPECT_EQ(m_serverLines, (QList<QByteArray>{line, ""}));
    EXPECT_EQ(clientLines, (QList<QByteArray>{"echo:" + line, "echo:"}));
    // Seen from the server, the client's address is dotted IPv4 even on a dual-stack socket.
    ASSERT_TRUE(m_lastSocket);
    EXPECT_EQ(m_lastSocket->peerAddress(), "127.0.0.1");
}

TEST_F(LineSockets, WriteAppendsCrLfAndSendsAtOnce)
{
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    auto raw = RawClient();
    ASSERT_TRUE(accepted.wait(3000));
    // The spy stores signal arguments as variants; this takes the server's side of the connection
    // from the first recorded signal.
    auto* socket = accepted.at(0).at(0).value<LineSocket*>();
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->writeLine("\xFC"));
    EXPECT_TRUE(socket->writeLine("two words"));
    QByteArray wire;
    // TCP may deliver the two lines in pieces, so they are gathered until 14 bytes are there: 1
    // and 9 bytes of text, and CR LF after each.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        wire += raw->readAll();
        return wire.size() >= 14;
    }, 3000));
    EXPECT_EQ(wire, "\xFC\r\ntwo words\r\n");

    // Lines from a peer that ends them with LF alone, or keeps a CR inside.
    raw->write("one\ntwo\rthree\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_serverLines.size() == 2; }, 3000));
    EXPECT_EQ(m_serverLines, (QList<QByteArray>{"one", "two\rthree"}));
}

TEST_F(LineSockets, ServerHoldsItsConnectionLimit)
{
    m_server.setMaxConnections(2);
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    auto first = RawClient();
    auto second = RawClient();
    // Both places must be taken on the server's side before the third client comes, or it might
    // get one of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 2; }, 3000));
    auto third = RawClient();
    EXPECT_TRUE(WaitDisconnected(*third)); // accepted by the kernel, then closed at once
    EXPECT_EQ(accepted.size(), 2);
    EXPECT_EQ(m_server.connections().size(), 2);
    EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    second->write("still here\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_serverLines.size() == 1; }, 3000));

    // A place frees up once a connection has gone.
    QSignalSpy gone(&m_server, &LineServer::disconnected);
    first->disconnectFromHost();
    // The place counts as free only when the server has seen the close, so the fourth client has
    // to wait for this signal.
    ASSERT_TRUE(gone.wait(3000));
    auto fourth = RawClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 3; }, 3000));
    // Gives a late close the time to arrive, so that the state checked next is not just the
    // kernel's first acceptance.
    QTest::qWait(50);
    EXPECT_EQ(fourth->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(m_server.connections().size(), 2);
}

// A peer the filter refuses is closed at accept and takes none of the places.
TEST_F(LineSockets, AcceptFilterClosesRefusedPeersBeforeTheyCount)
{
    // With a single place, one refused peer that was counted would be enough to keep the welcome
    // one out.
    m_server.setMaxConnections(1);
    bool allow = false;
    QStringList asked;
    // Holds allow by reference, so setting it later changes the answer without installing a new
    // filter.
    m_server.setAcceptFilter([&](const QString& peer) {
        asked << peer;
        return allow;
    });
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    auto refused1 = RawClient();
    auto refused2 = RawClient();
    EXPECT_TRUE(WaitDisconnected(*refused1));
    EXPECT_TRUE(WaitDisconnected(*refused2));
    EXPECT_EQ(accepted.size(), 0);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first(), "127.0.0.1");
    // The one place is still free.
    allow = true;
    auto welcome = RawClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 1; }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(welcome->state(), QAbstractSocket::ConnectedState);
}

TEST_F(LineSockets, OverLongLineClosesTheConnection)
{
    m_server.setBufferSize(16);
    QSignalSpy gone(&m_server, &LineServer::disconnected);
    auto raw = RawClient();
    // The first line takes 12 of the 16 bytes with its CR LF and is delivered. The 40 bytes after
    // it overflow, which ends the connection before the last line is looked at, though all three
    // came in one write.
    raw->write("fits in 16\r\n" + QByteArray(40, 'x') + "\r\nnever seen\r\n");
    EXPECT_TRUE(WaitDisconnected(*raw));
    // The signal may already have come during the wait above, and wait() would then hope for
    // another one and time out. The count is therefore looked at first.
    ASSERT_TRUE(gone.size() == 1 || gone.wait(3000));
    EXPECT_EQ(m_serverLines, QList<QByteArray>{"fits in 16"});
    EXPECT_TRUE(m_server.connections().isEmpty());
}

TEST_F(LineSockets, LinesBeforeThePeersCloseArriveBeforeTheDisconnect)
{
    QStringList events;
    QObject::connect(&m_server, &LineServer::lineReceived,
                     [&](LineSocket*, const QByteArray& l) { events << "line " + QString::fromLatin1(l); });
    QObject::connect(&m_server, &LineServer::disconnected, [&](LineSocket* s) {
        events << "gone " + s->peerAddress();
    });
    auto raw = RawClient();
    raw->write("x\r\ny\r\n");
    raw->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 3; }, 3000));
    // A second disconnect signal would turn up in this time and add a fourth event.
    QTest::qWait(20);
    EXPECT_EQ(events, (QStringList{"line x", "line y", "gone 127.0.0.1"}));
}

TEST_F(LineSockets, HandlerMayCloseItsConnectionMidBurst)
{
    // Closes on the first line while "b" and "c" may already have been read. They must be dropped,
    // since a handler that has closed its connection does not expect more from it.
    QObject::connect(&m_server, &LineServer::lineReceived, [](LineSocket* s, const QByteArray&) { s->close(); });
    QSignalSpy gone(&m_server, &LineServer::disconnected);
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    auto raw = RawClient();
    ASSERT_TRUE(accepted.wait(3000));
    QPointer<LineSocket> socket = accepted.at(0).at(0).value<LineSocket*>();
    raw->write("a\r\nb\r\nc\r\n");
    EXPECT_TRUE(WaitDisconnected(*raw));
    ASSERT_TRUE(gone.size() == 1 || gone.wait(3000));
    EXPECT_EQ(m_serverLines, QList<QByteArray>{"a"});
    // The socket may be gone by now, as it is deleted some time after the close; the guarded
    // pointer is null in that case.
    if (socket) {
        EXPECT_FALSE(socket->writeLine("late")); // closed: writes refused
    }
    QTest::qWait(20);
    EXPECT_EQ(gone.size(), 1);          // once only
    EXPECT_TRUE(socket.isNull());       // deleted after the handlers ran
}

// A peer's burst is delivered in slices of the time its lines take to handle, with turns of
// the event loop between them, and still all of it before the peer's close. Lines cost 1 to 5
// ms, so a slice counted in lines rather than time overruns the budget.
TEST_F(LineSockets, ABurstComesInSlicesWithTheEventLoopBetween)
{
    FakeClock clock;
    const int total = 3000;
    auto costOf = [](qsizetype line) { return qint64(1 + line % 5); };
    QList<int> turnOfLine;
    int linesAtGone = -1;
    TurnCounter turns;
    QObject::connect(&m_server, &LineServer::lineReceived, [&](LineSocket*, const QByteArray&) {
        // The size of the list is the index of the line now being handled, so the clock must
        // advance before the line's turn is appended. The other order would charge each line the
        // cost of the next.
        clock.advance(costOf(turnOfLine.size())); // what handling this line costs
        turnOfLine << turns.turns();
    });
    QObject::connect(&m_server, &LineServer::disconnected,
                     [&](LineSocket*) { linesAtGone = int(turnOfLine.size()); });
    auto raw = RawClient();
    QByteArray burst;
    for (int i = 0; i < total; ++i)
        burst += "line " + QByteArray::number(i) + "\r\n";
    raw->write(burst);
    raw->disconnectFromHost();
    const bool gone = QTest::qWaitFor([&] { return linesAtGone >= 0; }, 20000);
    turns.stop();
    ASSERT_TRUE(gone);
    EXPECT_EQ(linesAtGone, total);
    EXPECT_EQ(m_serverLines.size(), total);
    EXPECT_EQ(m_serverLines.value(total - 1), "line " + QByteArray::number(total - 1));
    // Per turn: the cost of its lines, and of its last one, which may run past the budget.
    QMap<int, qint64> costInTurn, lastInTurn;
    // Sorts the costs by turn of the event loop. The entry for the last line is overwritten each
    // time, so it ends up as the cost of the final line in that turn.
    for (qsizetype i = 0; i < turnOfLine.size(); ++i) {
        costInTurn[turnOfLine[i]] += costOf(i);
        lastInTurn[turnOfLine[i]] = costOf(i);
    }
    int fullTurns = 0;
    for (auto it = costInTurn.cbegin(); it != costInTurn.cend(); ++it) {
        // Taking off the last line leaves the time used when that line was started, and this has
        // to be under the budget. A slice may overrun by the one line it had begun, but must not
        // begin another once the time is used up.
        EXPECT_LT(it.value() - lastInTurn[it.key()], WorkSliceMs) << "turn " << it.key() << " held " << it.value();
        // The comparison adds 1 for a turn that used its whole budget and 0 for any other.
        fullTurns += it.value() >= WorkSliceMs;
    }
    // The burst came in one write: slices end at the budget, not earlier.
    EXPECT_GE(2 * fullTurns, costInTurn.size());
}

// A peer that sends and never reads: its lines wait once the replies pile up, and are all
// handled once it reads again.
TEST_F(LineSockets, APeerThatDoesNotReadIsNoLongerHeardUntilItDoes)
{
    const QByteArray reply(4000, 'r');
    qint64 peak = 0;
    int handled = 0;
    QObject::connect(&m_server, &LineServer::lineReceived, [&](LineSocket* s, const QByteArray&) {
        ++handled;
        EXPECT_TRUE(s->writeLine(reply));
        // Measured right after each reply, when the backlog is at its highest for that line.
        peak = std::max(peak, s->unsentBytes());
    });
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    auto raw = RawClient();
    ASSERT_TRUE(accepted.wait(3000));
    QPointer<LineSocket> socket = accepted.at(0).at(0).value<LineSocket*>();
    // The peer reads nothing until told; far more replies than the kernel's buffers take.
    raw->setReadBufferSize(4096);
    // The replies come to 12000 times 4002 bytes, some 48 MB, while the requests are 3 bytes each.
    // The backlog thus grows on the server's sending side alone.
    constexpr int kLines = 12000;
    raw->write(QByteArray("q\r\n").repeated(kLines));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket && socket->readingPaused(); }, 20000));
    EXPECT_LT(handled, kLines);
    // Reading stops once the threshold is passed, but the reply that passes it is still queued.
    // The peak may therefore exceed the threshold by one reply with its CR LF, 4002 bytes.
    EXPECT_LE(peak, LineReadPauseBytes + reply.size() + 2);
    EXPECT_EQ(raw->state(), QAbstractSocket::ConnectedState);

    // A size of 0 removes the limit, so the peer takes in everything from here on and the server
    // can drain its backlog and resume.
    raw->setReadBufferSize(0);
    qint64 got = 0;
    const qint64 all = qint64(kLines) * (reply.size() + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += raw->readAll().size();
        return got >= all;
    }, 30000)) << got << " of " << all;
    EXPECT_EQ(handled, kLines);
    // The wait ends at "at least"; this makes it exact, so no reply was sent twice.
    EXPECT_EQ(got, all);
    ASSERT_TRUE(socket);
    EXPECT_FALSE(socket->readingPaused());
    EXPECT_TRUE(socket->isOpen());
}

// Lines the host writes unasked to a peer that never reads end the connection at the bound.
TEST_F(LineSockets, WritesToAPeerThatNeverReadsEndAtTheBound)
{
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    QSignalSpy gone(&m_server, &LineServer::disconnected);
    auto raw = RawClient();
    ASSERT_TRUE(accepted.wait(3000));
    auto* socket = accepted.at(0).at(0).value<LineSocket*>();
    const QByteArray line(4000, 'n');
    qint64 written = 0;
    qint64 peak = 0;
    bool refused = false;
    // Stops at 256 MiB so that a missing bound fails the test instead of using up memory. The
    // event loop does not turn inside the loop, so no disconnect is handled between two writes.
    while (written < 256 * 1024 * 1024) {
        if (!socket->writeLine(line)) {
            refused = true;
            break;
        }
        written += line.size() + 2;
        peak = std::max(peak, socket->unsentBytes());
    }
    ASSERT_TRUE(refused) << written;
    // Only accepted writes enter the peak: the line that would have gone over the bound is refused
    // and not queued first.
    EXPECT_LE(peak, LineMaxUnsentBytes);
    EXPECT_FALSE(socket->writeLine("late"));
    ASSERT_TRUE(gone.size() == 1 || gone.wait(3000));
    EXPECT_TRUE(WaitDisconnected(*raw));
}

TEST_F(LineSockets, CloseFromTheServerSideReachesTheClient)
{
    QSignalSpy accepted(&m_server, &LineServer::newConnection);
    LineClient client;
    QSignalSpy connected(&client, &LineClient::connected);
    QSignalSpy clientGone(&client, &LineClient::disconnected);
    QSignalSpy serverGone(&m_server, &LineServer::disconnected);
    client.connectToHost("127.0.0.1", m_server.port());
    ASSERT_TRUE(connected.wait(3000));
    // Either side may learn of the connection first, so the server's signal can already be there
    // when the client's arrives.
    ASSERT_TRUE(accepted.size() == 1 || accepted.wait(3000));
    auto* socket = accepted.at(0).at(0).value<LineSocket*>();
    // The last line before the close still goes out.
    QList<QByteArray> clientLines;
    QObject::connect(&client, &LineClient::lineReceived,
                     [&](LineSocket*, const QByteArray& l) { clientLines.append(l); });
    socket->writeLine("<unregistered>chess");
    // Close must let the line written just before it go out; a close that threw away unsent data
    // would lose it.
    socket->close();
    ASSERT_TRUE(clientGone.wait(3000));
    EXPECT_EQ(clientLines, QList<QByteArray>{"<unregistered>chess"});
    EXPECT_FALSE(client.isConnected());
    // After the end the client has let go of its socket, so callers must not keep the pointer
    // across a disconnect.
    EXPECT_EQ(client.socket(), nullptr);
    EXPECT_FALSE(client.writeLine("x"));
    ASSERT_TRUE(serverGone.size() == 1 || serverGone.wait(3000));
    QTest::qWait(20);
    EXPECT_EQ(clientGone.size(), 1);
    EXPECT_EQ(serverGone.size(), 1);
}

TEST_F(LineSockets, ServerMayBeDeletedFromALineHandler)
{
    auto* server = new LineServer;
    server->setPort(0);
    ASSERT_TRUE(server->listen("127.0.0.1"));
    QPointer<LineServer> guard(server);
    QObject::connect(server, &LineServer::lineReceived, server, [server](LineSocket*, const QByteArray&) {
        // deleteLater leaves the server alive until control is back in the event loop, so the code
        // that called this handler can still finish. The second line may ask again, which does no
        // harm.
        server->deleteLater();
    });
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(raw.waitForConnected(3000));
    raw.write("bye\r\nmore\r\n");
    // The pointer turns null once the deletion has taken place; the raw client must then see its
    // connection closed along with the server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 3000));
    EXPECT_TRUE(WaitDisconnected(raw));
}

// Each attempt ends in one kind of event: a refusal gives connectFailed with a text and no
// timedOut, silence gives timedOut and no connectFailed. Callers can handle the two apart without
// sorting out doubles.
TEST(LineClient, ConnectFailures)
{
    const quint16 closedPort = loopback::RefusingPort();
    LineClient refused;
    QSignalSpy failed(&refused, &LineClient::connectFailed);
    QSignalSpy refusedTimedOut(&refused, &LineClient::timedOut);
    refused.connectToHost("127.0.0.1", closedPort);
    ASSERT_TRUE(failed.wait(3000));
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(refusedTimedOut.size(), 0);
    EXPECT_FALSE(refused.isConnected());

    // No answer within the time-out: a listener whose queue is full drops the SYN.
    loopback::FullBacklogListener backlog;
    LineClient slow;
    slow.setConnectTimeoutMs(300);
    QSignalSpy timedOut(&slow, &LineClient::timedOut);
    QSignalSpy slowFailed(&slow, &LineClient::connectFailed);
    QSignalSpy slowConnected(&slow, &LineClient::connected);
    slow.connectToHost("127.0.0.1", backlog.port());
    ASSERT_TRUE(timedOut.wait(3000));
    // Leaves time for a late failure or connect signal from the abandoned attempt, which the
    // counts below would show.
    QTest::qWait(50);
    EXPECT_EQ(slowFailed.size(), 0);
    EXPECT_EQ(slowConnected.size(), 0);
    EXPECT_EQ(slow.socket(), nullptr);
}

TEST(LineClient, AFailureThatWaitsEndsAtTheTimeOut)
{
    const quint16 closedPort = loopback::RefusingPort();
    LineClient client;
    client.setFailureWaitsForTimeout(true);
    client.setConnectTimeoutMs(400);
    QSignalSpy failed(&client, &LineClient::connectFailed);
    QSignalSpy timedOut(&client, &LineClient::timedOut);
    QElapsedTimer clock;
    clock.start();
    client.connectToHost("127.0.0.1", closedPort);
    ASSERT_TRUE(timedOut.wait(3000));
    // The loopback interface refuses at once, so a span near the full 400 ms shows that the
    // failure was held back and reported as a time-out.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_EQ(timedOut.size(), 1);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_FALSE(client.isConnected());

    // Closed before the time-out: no event at all, as with any attempt dropped.
    client.connectToHost("127.0.0.1", closedPort);
    // 100 ms is ample for the refusal to come but well short of the 400 ms time-out, so the close
    // falls into the waiting time. The 500 ms afterwards run past the moment at which the time-out
    // would have fired.
    QTest::qWait(100);
    client.close();
    QTest::qWait(500);
    EXPECT_EQ(timedOut.size(), 1);
    EXPECT_EQ(failed.size(), 0);
}

// Text that is no address gives "?" and not an empty string. An IPv4 address mapped into IPv6 is
// shown in dotted form, so one peer reads the same on either kind of socket, and a real IPv6
// address comes out in its shortest spelling.
TEST(LineAddress, DottedTextOrQuestionMark)
{
    EXPECT_EQ(AddressText(""), "?");
    EXPECT_EQ(AddressText("not an address"), "?");
    EXPECT_EQ(AddressText("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(AddressText("::ffff:192.168.0.7"), "192.168.0.7");
    EXPECT_EQ(AddressText("fe80:0:0::1"), "fe80::1");
}
