/*
 * Sends bytes over real loopback sockets from a ByteStreamClient to a ByteStreamServer and checks
 * what arrives, which signals come and how either end stops. The usual path is a Receiver that
 * listens on a port the system picks, a Sender that connects to that port, then sendFile or
 * sendDevice, with results gathered by signal handlers while the event loop runs. Since everything
 * shares one thread, a test has to wait in the loop before it looks at a count. Handlers that a
 * test adds to accepted run after the Receiver's own, because Qt calls direct connections in the
 * order they were made.
 */
#include "bytestream.h"
#include "loopback_helpers.h"
#include "printers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// A file that cannot be opened gives an empty array, which never equals a 16-byte MD5 digest, so a
// missing target fails the comparison.
QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The device is read to its end in pieces, so a file of 100 MiB is not held in memory.
    hash.addData(&f);
    return hash.result();
}

// A receiver on a free loopback port that writes the next connection into a file.
class Receiver {
public:
    // A negative count sets no target file and leaves the bytes to dataReceived; zero is a real
    // count and still asks for a file.
    Receiver(const QString& path, qint64 count) : m_path(path), m_count(count)
    {
        QObject::connect(&server, &ByteStreamServer::accepted, [this](ByteStreamConnection* c) {
            connection = c;
            QObject::connect(c, &ByteStreamConnection::progress, [this](qint64 received, qint64 total) {
                lastProgress = received;
                progressTotal = total;
            });
            QObject::connect(c, &ByteStreamConnection::fileReceived, [this] { ++filesReceived; });
            QObject::connect(c, &ByteStreamConnection::disconnected, [this] { ++disconnects; });
            // The target is set inside the accepted handler, before control goes back to the event
            // loop, so that it is in place when the loop next delivers bytes.
            if (m_count >= 0)
                c->receiveToFile(m_path, m_count);
        });
        EXPECT_TRUE(server.listen(0, "127.0.0.1"));
    }

    ByteStreamServer server;
    // Null until a connection is accepted, and null again once that object is deleted, so tests
    // wait for it before they use it.
    QPointer<ByteStreamConnection> connection;
    qint64 lastProgress = 0;
    qint64 progressTotal = 0;
    int filesReceived = 0;
    int disconnects = 0;

private:
    QString m_path;
    qint64 m_count;
};

// A sender that starts sending as soon as it is connected.
struct Sender {
    // The handlers are attached before any connect call, so no early signal is missed. Connecting
    // sends nothing by itself; the test calls sendFile or sendDevice afterwards.
    Sender()
    {
        QObject::connect(&client, &ByteStreamClient::progress, [this](qint64 sent, qint64 total) {
            lastProgress = sent;
            progressTotal = total;
        });
        QObject::connect(&client, &ByteStreamClient::fileSent, [this] { ++filesSent; });
        QObject::connect(&client, &ByteStreamClient::disconnected, [this] { ++disconnects; });
    }
    bool connectTo(quint16 port)
    {
        // The spy has to exist before the connect call. wait runs the event loop for at most three
        // seconds and gives false if the signal has not come.
        QSignalSpy connected(&client, &ByteStreamClient::connected);
        client.connectToHost("127.0.0.1", port);
        return connected.wait(3000);
    }

    ByteStreamClient client;
    qint64 lastProgress = 0;
    qint64 progressTotal = 0;
    int filesSent = 0;
    int disconnects = 0;
};

class ByteStreams : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes size bytes of every value, a megabyte at a time, and returns their hash.
    QByteArray WriteSource(const QString& file, qint64 size)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QCryptographicHash hash(QCryptographicHash::Md5);
        // The block is 7 bytes longer than a mebibyte, so each repeat starts 7 bytes further from
        // a mebibyte boundary than the one before.
        const QByteArray block = loopback::Pattern(1024 * 1024 + 7);
        qint64 left = size;
        while (left > 0) {
            // The last piece is cut to what is left: 104857603 bytes make 99 full blocks of
            // 1048583 and a last one of 1047886.
            const QByteArray part = block.left(std::min<qint64>(left, block.size()));
            f.write(part);
            hash.addData(part);
            left -= part.size();
        }
        return hash.result();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ByteStreams, HundredMegabytesArriveIntact)
{
    const qint64 size = 100LL * 1024 * 1024 + 3;
    const QByteArray hash = WriteSource(path("source.bin"), size);
    Receiver receiver(path("target.bin"), size);
    EXPECT_NE(receiver.server.port(), 0); // any free port, reported after listening
    Sender sender;
    ASSERT_TRUE(sender.connectTo(receiver.server.port()));
    // The client can be connected before the server's accepted signal has been handled, so the
    // connection is awaited before a spy is put on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.connection.isNull(); }, 3000));
    // A real event loop: qWaitFor naps between passes, which would throttle the stream.
    QSignalSpy received(receiver.connection.data(), &ByteStreamConnection::fileReceived);
    ASSERT_TRUE(sender.client.sendFile(path("source.bin")));
    ASSERT_TRUE(received.wait(60000));
    // The two ends finish in separate turns of the loop, so the sender's signal is awaited on its
    // own after the receiver has its file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.filesSent == 1; }, 3000));
    EXPECT_EQ(receiver.lastProgress, size);
    EXPECT_EQ(receiver.progressTotal, size);
    EXPECT_EQ(sender.lastProgress, size);
    EXPECT_EQ(sender.progressTotal, size);
    EXPECT_EQ(sender.client.bytesSent(), size);
    EXPECT_EQ(QFileInfo(path("target.bin")).size(), size);
    EXPECT_EQ(FileHash(path("target.bin")), hash);
    // The sender keeps its end open until the receiver closes it.
    EXPECT_EQ(sender.disconnects, 0);
    // Closing the receiving end is what lets the sender see its one disconnect.
    receiver.connection->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.disconnects == 1; }, 3000));
}

// A large source is read as the network takes it, never all at once.
TEST_F(ByteStreams, SenderReadsAsTheNetworkTakesIt)
{
    // 64 MiB of computed bytes that records how far it has been read.
    class Source : public QIODevice {
    public:
        explicit Source(qint64 size) : m_size(size) { open(QIODevice::ReadOnly); }
        // QIODevice works out bytesAvailable and atEnd of a random-access device from size(), so
        // this makes the computed bytes look like a file with an end.
        qint64 size() const override { return m_size; }
        qint64 furthest = 0;
        // The byte follows from its position alone, so the receiver can check without a stored
        // copy. The product repeats every 256 bytes and the shift changes every 2048: ByteAt(0) is
        // 0 but ByteAt(2048) is 1, so neighbouring blocks of that size differ.
        static char ByteAt(qint64 i) { return static_cast<char>((i * 31) ^ (i >> 11)); }

    protected:
        qint64 readData(char* data, qint64 max) override
        {
            // Near the end the request is cut to what remains, and at the end it gives 0.
            const qint64 n = std::min(max, m_size - pos());
            for (qint64 i = 0; i < n; ++i)
                data[i] = ByteAt(pos() + i);
            // The mark also counts bytes that QIODevice has read ahead into its own buffer, and it
            // never moves back.
            furthest = std::max(furthest, pos() + n);
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        qint64 m_size;
    };
    const qint64 size = 64LL * 1024 * 1024;
    Source source(size);
    Receiver receiver(QString(), -1);
    qint64 received = 0;
    qint64 mostAhead = 0;
    bool intact = true;
    QEventLoop loop;
    QObject::connect(&receiver.server, &ByteStreamServer::accepted, [&](ByteStreamConnection* c) {
        QObject::connect(c, &ByteStreamConnection::dataReceived, [&](const QByteArray& d) {
            // received is the position of the chunk's first byte, so it must be raised after this
            // comparison. The loop stops at the first wrong byte.
            for (qsizetype i = 0; i < d.size() && intact; ++i)
                intact = d[i] == Source::ByteAt(received + i);
            received += d.size();
            // The lead is taken once the chunk is counted. A sender that read the whole source
            // first would be nearly 64 MiB ahead at the first chunk.
            mostAhead = std::max(mostAhead, source.furthest - received);
            if (received >= size)
                loop.quit();
        });
    });
    Sender sender;
    ASSERT_TRUE(sender.connectTo(receiver.server.port()));
    ASSERT_TRUE(sender.client.sendDevice(&source));
    // Only a bound against a hang: under the sanitizers on a busy machine 64 MiB took over 30 s.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec(); // a real event loop: qWaitFor naps between passes
    // The loop ends on the last byte or on the timer, and this count tells the two apart.
    EXPECT_EQ(received, size);
    EXPECT_TRUE(intact);
    // What is in flight: our queue, the kernel's socket buffers, the receiver's read buffer.
    EXPECT_LT(mostAhead, 24LL * 1024 * 1024);
    // A lead of zero would mean that the reading was never measured, and the upper bound would
    // then hold for nothing.
    EXPECT_GT(mostAhead, 0);
}

TEST_F(ByteStreams, ReceiverTakesExactlyTheOfferedCount)
{
    struct Case {
        const char* name;
        qint64 sent;
        qint64 count;
    };
    // With 1000 bytes sent and 600 offered the file gets the first 600 and the rest is dropped.
    // With an offer of zero the file is finished without waiting for data, whether or not 50 bytes
    // come.
    const Case cases[] = {{"more than offered", 1000, 600}, {"zero bytes", 0, 0}, {"offered nothing, sent some", 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = loopback::Pattern(c.sent);
        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        // The cases share one file name, so the last case's file is removed lest its contents be
        // taken for this one's.
        QFile::remove(path("t.bin"));
        Receiver receiver(path("t.bin"), c.count);
        Sender sender;
        ASSERT_TRUE(sender.connectTo(receiver.server.port()));
        ASSERT_TRUE(sender.client.sendDevice(&source));
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.filesReceived == 1 && sender.filesSent == 1; }, 3000));
        // A little more time in the loop lets a second fileReceived show up, for instance one set
        // off by the surplus bytes.
        QTest::qWait(20);
        EXPECT_EQ(receiver.filesReceived, 1);
        QFile f(path("t.bin"));
        // The file must exist even when the count is zero.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), data.left(c.count));
    }
}

TEST_F(ByteStreams, WithoutAFileTheBytesComeAsData)
{
    Receiver receiver(QString(), -1);
    QByteArray received;
    QObject::connect(&receiver.server, &ByteStreamServer::accepted, [&](ByteStreamConnection* c) {
        QObject::connect(c, &ByteStreamConnection::dataReceived, [&](const QByteArray& d) { received += d; });
    });
    const QByteArray data = loopback::Pattern(3 * 1024 * 1024 + 5);
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    Sender sender;
    ASSERT_TRUE(sender.connectTo(receiver.server.port()));
    ASSERT_TRUE(sender.client.sendDevice(&source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == data.size(); }, 10000));
    EXPECT_EQ(received, data);
    // sendDevice reports its end through fileSent, just as sendFile does.
    EXPECT_EQ(sender.filesSent, 1);
}

TEST_F(ByteStreams, EitherSideEndingEndsBoth)
{
    // The sender goes away mid-file: the receiver sees the disconnect; the partial file stays.
    {
        // Far more than the loopback socket buffers hold, so the abort lands mid-file.
        const qint64 size = 32 * 1024 * 1024;
        WriteSource(path("big.bin"), size);
        Receiver receiver(path("part.bin"), size);
        Sender sender;
        QObject::connect(&receiver.server, &ByteStreamServer::accepted, [&](ByteStreamConnection* c) {
            // The abort comes from the receiver's first progress, when some bytes have arrived but
            // the 32 MiB have not.
            QObject::connect(c, &ByteStreamConnection::progress, [&] { sender.client.abort(); });
        });
        ASSERT_TRUE(sender.connectTo(receiver.server.port()));
        ASSERT_TRUE(sender.client.sendFile(path("big.bin")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.disconnects == 1; }, 5000));
        EXPECT_EQ(receiver.filesReceived, 0);
        EXPECT_EQ(sender.filesSent, 0);
        EXPECT_TRUE(QFile::exists(path("part.bin")));
        EXPECT_GT(QFileInfo(path("part.bin")).size(), 0);
        EXPECT_LT(QFileInfo(path("part.bin")).size(), size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sender.disconnects == 1; }, 3000));
    }
    // The receiver cancels: the sender sees the disconnect and stops.
    {
        // Nothing is sent in this half; the receiver closes while it still expects 8 MiB.
        Receiver receiver(path("part2.bin"), 8 * 1024 * 1024);
        Sender sender;
        ASSERT_TRUE(sender.connectTo(receiver.server.port()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.connection.isNull(); }, 3000));
        receiver.connection->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sender.disconnects == 1; }, 3000));
        EXPECT_EQ(receiver.disconnects, 1);
        EXPECT_FALSE(sender.client.isConnected());
        // big.bin is still there from the first half, so the refusal comes from the lost
        // connection and not from a missing file.
        EXPECT_FALSE(sender.client.sendFile(path("big.bin")));
    }
}

TEST_F(ByteStreams, ConnectFailures)
{
    const quint16 closedPort = loopback::RefusingPort();
    ByteStreamClient refused;
    QSignalSpy failed(&refused, &ByteStreamClient::connectFailed);
    refused.connectToHost("127.0.0.1", closedPort);
    ASSERT_TRUE(failed.wait(3000));
    EXPECT_FALSE(refused.isConnected());

    loopback::FullBacklogListener backlog;
    ByteStreamClient slow;
    // The limit is a tenth of the 3000 ms waited below, so the timeout has ample room to be seen.
    slow.setConnectTimeoutMs(300);
    QSignalSpy timedOut(&slow, &ByteStreamClient::timedOut);
    QSignalSpy slowFailed(&slow, &ByteStreamClient::connectFailed);
    slow.connectToHost("127.0.0.1", backlog.port());
    ASSERT_TRUE(timedOut.wait(3000));
    // A late connectFailed would arrive in this time. A timeout is reported by timedOut alone.
    QTest::qWait(50);
    EXPECT_EQ(slowFailed.size(), 0);
    EXPECT_FALSE(slow.isConnected());
    EXPECT_FALSE(slow.sendFile(path("nothing")));
}

TEST_F(ByteStreams, ServerHoldsItsConnectionLimit)
{
    ByteStreamServer server;
    server.setMaxConnections(2);
    ASSERT_TRUE(server.listen(0, "127.0.0.1"));
    QSignalSpy accepted(&server, &ByteStreamServer::accepted);
    QTcpSocket a, b, c;
    for (QTcpSocket* s : {&a, &b}) {
        s->connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(s->waitForConnected(3000));
    }
    // The kernel completes a connection before the program accepts it, so both signals are awaited
    // to be sure that the limit is reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 2; }, 3000));
    c.connectToHost(QHostAddress::LocalHost, server.port());
    // The third socket connects as well, since the kernel answers for the listening port; being
    // turned away shows afterwards as a disconnect.
    ASSERT_TRUE(c.waitForConnected(3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(accepted.size(), 2);
    EXPECT_EQ(a.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ByteStreams, UnwritableTargetIsAnError)
{
    Receiver receiver(path("no/such/folder/t.bin"), 10);
    QSignalSpy accepted(&receiver.server, &ByteStreamServer::accepted);
    Sender sender;
    QString error;
    // This handler runs after the Receiver's, which has by then called receiveToFile, so the
    // message is caught only if it is emitted after that call has returned.
    QObject::connect(&receiver.server, &ByteStreamServer::accepted, [&](ByteStreamConnection* c) {
        QObject::connect(c, &ByteStreamConnection::error, [&](const QString& e) { error = e; });
    });
    ASSERT_TRUE(sender.connectTo(receiver.server.port()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 3000));
    // The error also ends the connection, so the sender is not left sending to nobody.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sender.disconnects == 1; }, 3000));
    EXPECT_EQ(receiver.filesReceived, 0);
}

TEST_F(ByteStreams, StoppingListeningKeepsTheConnectionsAccepted)
{
    Receiver receiver(path("got.bin"), 6);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, receiver.server.port());
    ASSERT_TRUE(first.waitForConnected(3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.connection.isNull(); }, 3000));
    // The port is taken while the server still listens, as port() need not give it afterwards.
    const quint16 port = receiver.server.port();
    receiver.server.stopListening();
    EXPECT_FALSE(receiver.server.isListening());

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(1000)) << "nobody listens any more";
    // The six bytes match the offered count and are written after listening has stopped, so a
    // finished file shows that the accepted connection still works.
    first.write("abcdef");
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.filesReceived == 1; }, 3000));
    QFile got(path("got.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "abcdef");
}
