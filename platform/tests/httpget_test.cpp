/*
 * Downloads from servers on the loopback interface and checks the result fields, the target file
 * and the folder around it. The blocking download runs on a second thread while the test's thread
 * turns the event loop, because the servers answer from that loop. Well-behaved answers come from
 * the fixture's HTTP server; stalls, cut-off bodies and endless ones come from hand-made peers.
 * Most failure cases put an old answer in place first, so they also show that a failed download
 * leaves neither the old file nor a partial one. The last test needs no server and checks how a
 * URL is turned into the bytes sent.
 */
#include "httpget.h"
#include "httppeers.h"
#include "loopback_helpers.h"
#include "printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <vector>

using namespace platform;
using loopback::FullBacklogListener;
using loopback::Pattern;

namespace {

// A hand-made HTTP peer for what a proper server will not do: answer with a given head and
// part of a body, then stall or hang up; or accept and never answer.
class RawHttpPeer {
public:
    // Stall keeps the connection open and silent after the reply, so the client has to end the
    // wait itself. Close hangs up, which cuts short a body that announced more.
    enum class After { Stall, Close };

    // Gathers each request in a property of its socket until the blank line that ends the head has
    // come, as the head may arrive in several reads. Then it writes the fixed reply once, whatever
    // path was asked for.
    RawHttpPeer(QByteArray reply, After after) : m_reply(std::move(reply)), m_after(after)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The sockets are children of the server object and go with it; this list does not
                // own them.
                m_sockets.push_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                    socket->setProperty("request", request);
                    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    // Set before the write so that bytes arriving later on the same connection do
                    // not bring a second reply.
                    socket->setProperty("answered", true);
                    socket->write(m_reply);
                    socket->flush();
                    // disconnectFromHost lets pending bytes go out before it closes, so the client
                    // still gets the whole of m_reply.
                    if (m_after == After::Close)
                        socket->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path = "/") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    After m_after;
    std::vector<QTcpSocket*> m_sockets;
};

class HttpGet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // 3 MiB and 17 bytes, 3145745 in all: above the 1000-byte and 1 MiB bounds used below and
        // under the raised bound of 4 MiB. The odd tail keeps the body from ending on a round
        // block.
        m_big = Pattern(3 * 1024 * 1024 + 17);
        m_server.route("/ok", [this](const QHttpServerRequest& request) {
            ++m_hits["/ok"];
            m_lastHeaders = request.headers();
            // The length is given because the body holds a NUL, at which a plain C string would
            // end: 12 bytes up to the line end, 6 for "second", 2 for the odd bytes and 4 for
            // "line" make 24.
            return QHttpServerResponse("text/plain", QByteArray("first line\r\nsecond\xFB\x00line", 24));
        });
        m_server.route("/missing", [this] {
            ++m_hits["/missing"];
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        });
        m_server.route("/big", [this] {
            return QHttpServerResponse("application/octet-stream", m_big);
        });
        m_server.route("/moved", [this] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.addHeader("Location", url("/ok").toUtf8());
            return response;
        });
        m_server.route("/tofile", [] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.addHeader("Location", "file:///etc/passwd");
            return response;
        });
        m_port = m_server.listen(QHostAddress::LocalHost);
        ASSERT_NE(m_port, 0);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QString target() const { return m_dir.filePath("answer.htm"); }

    // The download blocks, and the servers live on this thread: run it on another one.
    static HttpResult Fetch(const std::function<HttpResult()>& download)
    {
        // The async policy is needed. A deferred call would never report ready, and would then run
        // inside get() on this thread, where the servers it waits for could no longer answer.
        auto future = std::async(std::launch::async, download);
        const bool ready = QTest::qWaitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            15000);
        EXPECT_TRUE(ready) << "download did not return";
        // Reached even when the wait above failed, since that check does not return. get() then
        // still blocks until the download ends.
        return future.get();
    }
    static HttpResult Fetch(const QString& url, const QString& path, const HttpOptions& options = {})
    {
        // Captures by value, so the thread works on its own copies of the URL, path and options.
        return Fetch([=] { return DownloadToFile(url, path, options); });
    }

    // Nothing but the expected files: no temp file left behind.
    QStringList FolderContents() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_dir;
    QHttpServer m_server;
    quint16 m_port = 0;
    QByteArray m_big;
    // The routes fill these on the test's thread, the same one that reads them, so no lock is
    // needed. A path that was not requested reads as 0.
    std::map<QString, int> m_hits;
    QList<QPair<QByteArray, QByteArray>> m_lastHeaders;
};

// The marker text keeps a missing file apart from an empty one in a failed comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

TEST_F(HttpGet, SuccessWritesTheWholeAnswerOverAnOldFile)
{
    // The old text is longer than the 24 new bytes, so writing over it without cutting it would
    // leave a visible tail.
    WriteFile(target(), "an old answer that is longer than the new one, much longer");
    const HttpResult result = Fetch(url("/ok"), target());
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.curlCode, 0);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(ReadAll(target()), QByteArray("first line\r\nsecond\xFB\x00line", 24));
    EXPECT_EQ(FolderContents(), QStringList{"answer.htm"});
}

TEST_F(HttpGet, EveryRequestReachesTheServerUncached)
{
    ASSERT_TRUE(Fetch(url("/ok"), target()).ok);
    ASSERT_TRUE(Fetch(url("/ok"), target()).ok);
    EXPECT_EQ(m_hits["/ok"], 2);
    std::map<QByteArray, QByteArray> headers;
    // HTTP header names ignore case, so they are lowered before the look-up.
    for (const auto& [name, value] : m_lastHeaders)
        headers[name.toLower()] = value;
    EXPECT_EQ(headers["cache-control"], "no-cache");
    EXPECT_EQ(headers["pragma"], "no-cache");
}

TEST_F(HttpGet, FollowsRedirectsButOnlyToHttp)
{
    const HttpResult moved = Fetch(url("/moved"), target());
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(ReadAll(target()).left(10), "first line");

    // The target still holds the answer of the redirect above. The refused redirect must therefore
    // delete it as well as write nothing.
    const HttpResult toFile = Fetch(url("/tofile"), target());
    EXPECT_FALSE(toFile.ok);
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(HttpGet, FailuresLeaveNoFileAndDeleteTheOldOne)
{
    FullBacklogListener backlog;
    RawHttpPeer silent("", RawHttpPeer::After::Stall);
    // Announces 1000 bytes and sends 11 before closing, so the status is 200 and yet the transfer
    // fails.
    RawHttpPeer truncated("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a part", RawHttpPeer::After::Close);
    // No length announced, and more than the bound before it stalls.
    RawHttpPeer unannounced("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(4000, 'x'), RawHttpPeer::After::Stall);
    // Listening and closing again yields a port that was free a moment ago, so that a connection
    // to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    struct Case {
        const char* name;
        QString url;
        HttpOptions options;
        int status;
        int curlCode;
        bool tooLarge = false;
    };
    HttpOptions shortConnect;
    shortConnect.connectTimeoutMs = 300;
    HttpOptions shortTotal;
    shortTotal.totalTimeoutMs = 300;
    HttpOptions bounded;
    bounded.maxBytes = 1000;
    // The status is 0 where no answer arrived and 200 where the head was fine but the body was
    // not. The two size cases differ in when the bound acts: an announced length ends the transfer
    // with libcurl's file size error 63, while without one the refusal of received data shows as
    // write error 23. tooLarge covers both.
    const Case cases[] = {
        {"not found", url("/missing"), {}, 404, 22},
        {"refused", QStringLiteral("http://127.0.0.1:%1/x").arg(refusedPort), {}, 0, 7},
        {"connect time-out", QStringLiteral("http://127.0.0.1:%1/x").arg(backlog.port()), shortConnect, 0, 28},
        {"server never answers", silent.url(), shortTotal, 0, 28},
        {"body cut short", truncated.url(), {}, 200, 18},
        {"not http", QStringLiteral("file://%1").arg(m_dir.filePath("other")), {}, 0, 1},
        {"announced larger than the bound", url("/big"), bounded, 200, 63, true},
        {"arriving larger than the bound", unannounced.url(), bounded, 200, 23, true},
    };
    WriteFile(m_dir.filePath("other"), "local file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target(), "old answer");
        // The clock covers the whole call, so a time-out that was ignored shows up as a run past
        // the 5 seconds allowed below.
        QElapsedTimer clock;
        clock.start();
        const HttpResult result = Fetch(c.url, target(), c.options);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.curlCode, c.curlCode) << result.error.toStdString();
        EXPECT_EQ(result.tooLarge, c.tooLarge);
        if (c.options.maxBytes > 0) {
            EXPECT_LE(result.bytes, c.options.maxBytes);
        }
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_EQ(FolderContents(), QStringList{"other"});
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// Every download is bounded without asking: an answer that never ends, or that trickles,
// fails past the default size or time bound and leaves no file. Here the defaults are made
// small; a caller's own larger bound lets a larger answer through.
TEST_F(HttpGet, TheDefaultBoundsEndEveryDownload)
{
    // Sets 1 MiB for the size and 500 ms for the time; the error texts checked below spell out the
    // same numbers, as 1048576 bytes and 0.5 s.
    const ScopedHttpBounds small({1024 * 1024, 500});
    HostileHttpPeer endless(HostileHttpPeer::Body::Endless);
    HostileHttpPeer trickle(HostileHttpPeer::Body::Trickle);
    HttpOptions raised;
    // Both bounds are raised: the size to take the 3145745 bytes of the large body, the time so
    // that the 500 ms default cannot end it on a slow machine.
    raised.maxBytes = 4 * 1024 * 1024;
    raised.totalTimeoutMs = 60000;
    enum class Ends { TooLarge, TimedOut, Whole };
    struct Case {
        const char* name;
        QString url;
        HttpOptions options;
        Ends ends;
    };
    const Case cases[] = {
        {"endless body", endless.url(), {}, Ends::TooLarge},
        {"a byte at a time", trickle.url(), {}, Ends::TimedOut},
        {"larger than the default", url("/big"), {}, Ends::TooLarge},
        {"larger than the default, bound raised", url("/big"), raised, Ends::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target(), "old answer");
        // Declared before the future on purpose. The future of std::async waits in its destructor
        // for run() to return, and it is destroyed first, so the download object outlives the
        // thread that uses it.
        StreamingDownload download(c.url, target(), c.options);
        auto future = std::async(std::launch::async, [&] { return download.run(); });
        // Without a bound the download would not end: cancel it so the test fails, not hangs.
        const bool ended = QTest::qWaitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
        // Also called when the download has already ended. The result then must still say it was
        // not cancelled, which is checked below.
        download.cancel();
        const HttpResult result = future.get();
        ASSERT_TRUE(ended) << "the download did not end by itself";
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.ok, c.ends == Ends::Whole) << result.error.toStdString();
        EXPECT_EQ(result.tooLarge, c.ends == Ends::TooLarge);
        EXPECT_EQ(result.timedOut, c.ends == Ends::TimedOut);
        // The trickle keeps the same limit, though time and not size ends it.
        EXPECT_LE(result.bytes, c.options.maxBytes > 0 ? c.options.maxBytes : 1024 * 1024);
        if (c.ends == Ends::Whole) {
            EXPECT_EQ(ReadAll(target()), m_big);
            continue;
        }
        // The trickle did answer: what ended it was the bound on the whole transfer.
        if (c.ends == Ends::TimedOut) {
            EXPECT_GT(result.bytes, 0);
            EXPECT_EQ(result.error, "The download did not end within 0.5 s");
        } else {
            EXPECT_EQ(result.error, "The download is larger than 1048576 bytes");
        }
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_TRUE(FolderContents().isEmpty()) << FolderContents().join(",").toStdString();
    }
    // One request for each peer: a download that hit its bound was not tried again.
    EXPECT_EQ(endless.requests(), 1);
    EXPECT_EQ(trickle.requests(), 1);
}

TEST_F(HttpGet, ConnectTimeOutKeepsItsBound)
{
    FullBacklogListener backlog;
    HttpOptions options;
    options.connectTimeoutMs = 400;
    QElapsedTimer clock;
    clock.start();
    const HttpResult result =
        Fetch(QStringLiteral("http://127.0.0.1:%1/").arg(backlog.port()), target(), options);
    EXPECT_EQ(result.curlCode, 28);
    // The lower limit sits a little under the 400 ms asked for, to allow for coarse timers. The
    // upper one shows that the option ended the wait and not some longer time-out.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(HttpGet, MissingFolderIsAnErrorNotACrash)
{
    const HttpResult result = Fetch(url("/ok"), m_dir.filePath("no/such/folder/answer.htm"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // No request reached the server, so the missing folder is noticed before anything is sent.
    EXPECT_EQ(m_hits["/ok"], 0);
}

TEST_F(HttpGet, ProgressReachesTheTotal)
{
    std::vector<std::pair<qint64, qint64>> calls;
    HttpOptions options;
    // Runs on the download's thread. The vector needs no lock because the test reads it only after
    // Fetch has collected the result. Returning true lets the transfer go on.
    options.progress = [&](qint64 received, qint64 total) {
        calls.emplace_back(received, total);
        return true;
    };
    const HttpResult result = Fetch(url("/big"), target(), options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.bytes, m_big.size());
    ASSERT_GT(calls.size(), 1u);
    // Strictly growing: a repeated call with an unchanged count would fail here.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GT(calls[i].first, calls[i - 1].first);
    for (const auto& [received, total] : calls)
        EXPECT_EQ(total, m_big.size());
    EXPECT_EQ(calls.back().first, m_big.size());
    EXPECT_EQ(ReadAll(target()), m_big);
}

TEST_F(HttpGet, CancelDeletesThePartialFile)
{
    // Announces a megabyte, sends 64 KiB, then waits for ever.
    RawHttpPeer stalling("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + Pattern(65536),
                         RawHttpPeer::After::Stall);
    enum class Way { Callback, CancelCall, StopFlag };
    for (const Way way : {Way::Callback, Way::CancelCall, Way::StopFlag}) {
        SCOPED_TRACE(static_cast<int>(way));
        WriteFile(target(), "old answer");
        // Both values cross threads: the progress callback writes seen on the download's thread
        // while this one polls it, and stop goes the other way.
        std::atomic<qint64> seen{0};
        std::atomic<bool> stop{false};
        HttpOptions options;
        options.progress = [&](qint64 received, qint64) {
            seen = received;
            // Returns false, which asks for the cancel, only in the Callback round and only once
            // all 65536 bytes that the peer sends have come. The other two rounds let the transfer
            // run on into the stall.
            return way != Way::Callback || received < 65536;
        };
        // The options hold the address of the flag, so the flag is declared before the download
        // and outlives it.
        if (way == Way::StopFlag)
            options.stop = &stop;
        StreamingDownload download(stalling.url(), target(), options);
        auto future = std::async(std::launch::async, [&] { return download.run(); });
        // Should a check fail and leave early, the download must not stall the test's end.
        const auto release = qScopeGuard([&] { download.cancel(); });
        // Once this count is reached the peer sends nothing more, so the byte count in the result
        // is exact and the cancel meets a stalled transfer, not a busy one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.load() == 65536; }, 5000));
        // While it runs, the partial body is no file a reader could take for the answer.
        if (way != Way::Callback) {
            EXPECT_FALSE(QFile::exists(target()));
            for (const QString& name : FolderContents()) {
                EXPECT_TRUE(name.startsWith(".answer.htm.") && name.endsWith(".part"))
                    << name.toStdString();
            }
        }
        // No more data comes that could wake the download, so ending within a second shows that a
        // cancel is noticed during silence too.
        QElapsedTimer clock;
        clock.start();
        if (way == Way::CancelCall)
            download.cancel();
        if (way == Way::StopFlag)
            stop = true;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
        EXPECT_LT(clock.elapsed(), 1000);
        const HttpResult result = future.get();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.bytes, 65536);
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_TRUE(FolderContents().isEmpty()) << FolderContents().join(",").toStdString();
    }
}

// The "%2B" must come through as it is and not turn into "%252B". Characters outside ASCII become
// single Windows-1252 bytes, not UTF-8: "é" gives %E9 and the euro sign %80. Blanks and control
// characters are encoded, while "?", "=" and "&" are left alone.
TEST(HttpWireUrl, OnlyBytesThatCannotStandInAUrlAreEncoded)
{
    struct Case {
        QString url;
        QByteArray wire;
    };
    const Case cases[] = {
        {"http://h/login.asp?Login=ann&Password=a%2B", "http://h/login.asp?Login=ann&Password=a%2B"},
        {"http://h/a b", "http://h/a%20b"},
        {QString::fromUtf8("http://h/caf\u00e9?x=\u20ac"), "http://h/caf%E9?x=%80"},
        {QStringLiteral("http://h/a\tb\x7f"), "http://h/a%09b%7F"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(StreamingDownload::wireUrl(c.url), c.wire);
    }
}
