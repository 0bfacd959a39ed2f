// The URL encoding, the GET into a file and the browser opener.
#include "sessionfakes.h"

#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "printers.h"
#include "recorders.h"

#include <QFile>
#include <QSemaphore>
#include <QTest>

#include <future>

using namespace hubdesk;

// The third case holds all fourteen characters at once. Everything else passes unchanged, letters
// outside ASCII included: the blank in "café ¶" becomes %20 and the two special characters stay as
// they are.
TEST(PercentEncode, EncodesExactlyItsFourteenCharacters)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {" <>\"#{}|\\^~[]'", "%20%3C%3E%22%23%7B%7D%7C%5C%5E%7E%5B%5D%27"},
        // "%" and the query's own characters pass, so an encoded URL is not encoded twice.
        {"http://h/x?a=1&b=%20+c", "http://h/x?a=1&b=%20+c"},
        {"caf\u00E9 \u00B6", "caf\u00E9%20\u00B6"},
        {"!$()*,;:@`", "!$()*,;:@`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(c.in), c.out) << c.in.toStdString();
}

namespace {

// Downloads on a thread of its own, so the test's server can answer meanwhile.
bool Download(const QString& url, const QString& file)
{
    // The scripted server lives on the test's thread and answers only while that thread processes
    // events. Waiting for the download by blocking would keep the server from ever replying, so
    // the result is polled with a zero wait inside qWaitFor.
    auto result = std::async(std::launch::async, [=] { return DownloadToFileEncoded(url, file); });
    const bool done = QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    // After a timeout get() is not called and the result is false, but the destructor of a future
    // from std::async still waits for the thread to finish.
    return done && result.get();
}

} // namespace

TEST(DownloadToFileEncoded, SendsTheEncodedUrlAndKeepsNoOldAnswer)
{
    SuiteDirs dirs;
    ScriptedHttp server([](const QByteArray& target) {
        if (target.startsWith("/missing"))
            return ScriptedHttp::Answer{404, "not here", false};
        return ScriptedHttp::Answer{200, "fresh", false};
    });
    const QString base = "http://" + server.hostPort();
    const QString file = dirs.programFile("reply.htm");

    // "%41" arrives as "%41" and not as "%2541", while the blank, the angle brackets and the
    // quotes are encoded.
    EXPECT_TRUE(Download(base + "/a b/c%41?x=<y>&z=\"q\"", file));
    EXPECT_EQ(server.targets().last(), "/a%20b/c%41?x=%3Cy%3E&z=%22q%22");
    EXPECT_EQ(SuiteDirs::readFile(file), "fresh");

    // A failed request leaves no file behind, whatever was there before.
    EXPECT_FALSE(Download(base + "/missing", file));
    EXPECT_FALSE(QFile::exists(file));
    // Both kinds of failure start with a file in place: the 404 met the "fresh" of the first
    // download, and the refused connection meets this "old".
    dirs.writeProgramFile("reply.htm", "old");
    EXPECT_FALSE(Download("http://127.0.0.1:" + QString::number(ClosedPort()) + "/x", file));
    EXPECT_FALSE(QFile::exists(file));

    // The file in another case is the same file.
    dirs.writeProgramFile("REPLY.HTM", "old");
    // The download asks for reply.htm while REPLY.HTM exists. The answer must go into the existing
    // file under its own spelling, not into a second file beside it.
    EXPECT_TRUE(Download(base + "/again", file));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("REPLY.HTM")), "fresh");
    EXPECT_FALSE(QFile::exists(file));
}

namespace {

// NavigateCount is the number of openers still running. It is shared by the whole program, so each
// test starts it at 0 and may not end before it is back there.
class OpenInBrowser : public ::testing::Test {
protected:
    OpenInBrowser()
    {
        NavigateCount = 0;
        LoginName = "Alice";
        LoginPassword = "12-34-56-";
    }
    // Waits even when a test stopped at a failed ASSERT, so that no opener runs on into the next
    // test.
    ~OpenInBrowser() override
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return NavigateCount == 0; }, 10000));
    }
    static bool waitForOpeners() { return QTest::qWaitFor([] { return NavigateCount == 0; }, 10000); }
};

} // namespace

// Tokens are replaced only when asked for. Otherwise "<USER>" is ordinary text and leaves as
// "%3CUSER%3E", and so does a token without its closing bracket. Addresses of the other schemes
// tried here are refused, with or without credentials.
TEST_F(OpenInBrowser, CredentialsOnlyWhereTheCallerAsks)
{
    const struct {
        const char* name;
        QString url;
        bool withCredentials;
        QString opened; // empty: refused
    } cases[] = {
        {"tokens in any case", "http://h/mail?u=<USER>&p=<Pass>&again=<user>", true,
         "http://h/mail?u=Alice&p=12-34-56-&again=Alice"},
        {"without credentials", "http://h/mail?u=<USER>&p=<Pass>", false,
         "http://h/mail?u=%3CUSER%3E&p=%3CPass%3E"},
        {"a cut token", "http://h/?u=<use", true, "http://h/?u=%3Cuse"},
        {"blanks", "http://h/a page.htm", false, "http://h/a%20page.htm"},
        {"a local file", "file:///etc/passwd", false, ""},
        {"a script", "javascript:alert(1)", true, ""},
        {"mail for a link", "mailto:a@b.example", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so urls() holds only what this case opened.
        platform::ShellRecorder shell;
        OpenUrlInBrowser(c.url, c.withCredentials);
        ASSERT_TRUE(waitForOpeners());
        EXPECT_EQ(shell.urls(), c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }
    platform::ShellRecorder shell;
    // The same address was refused as a link in the table above; naming its use as mail is what
    // lets it through.
    OpenUrlInBrowser("mailto:a@b.example", false, platform::UrlUse::Mail);
    ASSERT_TRUE(waitForOpeners());
    EXPECT_EQ(shell.urls(), QStringList{"mailto:a@b.example"});
}

TEST_F(OpenInBrowser, AtMostFourOpenersAtOnce)
{
    // Starts with no permits, so each opener stays inside the shell call until the test releases
    // it.
    QSemaphore release;
    QAtomicInt arrived = 0;
    QStringList opened;
    QMutex mutex;
    auto previous = platform::SetShellOpener([&](const QString& target, bool) {
        {
            // Several openers can be here at once, and the list needs the lock. It is given up
            // before the wait below, or the first opener would keep the others from arriving.
            QMutexLocker lock(&mutex);
            opened << target;
        }
        arrived.fetchAndAddOrdered(1);
        release.acquire(); // the shell is slow
        return true;
    });
    for (int i = 0; i < 6; ++i)
        OpenUrlInBrowser("http://h/" + QString::number(i), false);
    EXPECT_EQ(NavigateCount, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.loadAcquire() == 4; }, 10000));
    // Gives a fifth opener the time to show up, since the wait above would end at the fourth.
    QTest::qWait(50);
    EXPECT_EQ(arrived.loadAcquire(), 4);
    release.release(4);
    ASSERT_TRUE(waitForOpeners());

    // Once they are done, the next one opens.
    release.release(1);
    OpenUrlInBrowser("http://h/next", false);
    ASSERT_TRUE(waitForOpeners());
    // The opener refers to local variables of this test, so it has to be replaced before they go.
    platform::SetShellOpener(std::move(previous));
    QStringList sorted = opened;
    // The four openers arrive in no fixed order, so the list is sorted before it is compared.
    sorted.sort();
    EXPECT_EQ(sorted, QStringList({"http://h/0", "http://h/1", "http://h/2", "http://h/3", "http://h/next"}));
}
