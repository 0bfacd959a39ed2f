// The POP3 client against a scripted peer on loopback: what goes on the wire, what counts as a
// reply, and what is never sent.
#include "pop3client.h"
#include "pop3peers.h"

#include "loopback_helpers.h"

#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

// Runs work on a thread of its own while this thread serves the peer.
template <typename Work>
void RunBeside(Work work)
{
    std::atomic<bool> done{false};
    // The session calls block their thread, while the peer needs this thread's event loop, which
    // qWaitFor keeps turning. Run on one thread, the client would wait for a peer that never gets
    // to answer.
    std::thread t([&] {
        work();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
    // The join comes before any result is read, so callers can let work fill plain locals by
    // reference. It also waits for work that overran the 30 seconds, which is then reported as a
    // failure.
    t.join();
    EXPECT_TRUE(finished);
}

// The default time-out of 20 seconds lies below RunBeside's 30, so a stuck session ends by itself
// first.
Pop3Account Account(quint16 port, int timeoutMs = 20000)
{
    return {"127.0.0.1", port, "ann", "secret", timeoutMs};
}

} // namespace

TEST(Pop3Client, CountsAndReadsHeadersThenQuits)
{
    ScriptedPop3Peer peer;
    // Answers are picked by how a command begins: "TOP 1" serves the "TOP 1 0" that the client
    // sends.
    peer.answer("STAT", {"+OK 2 320\r\n"});
    peer.answer("TOP 1", {"+OK\r\nFrom: a@example.test\r\nSubject: one\r\n.\r\n"});
    peer.answer("TOP 2", {"+OK\r\nFrom: b@example.test\r\nSubject: two\r\n.\r\n"});
    std::optional<quint32> count;
    std::optional<QByteArray> first, second;
    RunBeside([&] {
        Pop3Session session(Account(peer.port()));
        count = session.Stat();
        first = session.Top(1);
        second = session.Top(2);
    });
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->startsWith("From: a@example.test\r\nSubject: one")) << first->constData();
    EXPECT_TRUE(second->contains("Subject: two"));
    // No call asks for QUIT; it goes out as the session leaves its scope on the worker thread. The
    // peer may not have read it yet when RunBeside returns, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.commands().contains("QUIT"); }, 5000));
    // The log-in is USER then PASS, asked for nothing first; nothing is deleted or downloaded.
    EXPECT_EQ(peer.commands(), (QList<QByteArray>{"USER ann", "PASS secret", "STAT", "TOP 1 0", "TOP 2 0", "QUIT"}));
}

TEST(Pop3Client, HeaderLinesLoseTheirStuffedDot)
{
    ScriptedPop3Peer peer;
    peer.answer("STAT", {"+OK 1 10\r\n"});
    peer.answer("TOP 1", {"+OK\r\nSubject: s\r\n..X-Dot: y\r\n.\r\n"});
    std::optional<QByteArray> top;
    RunBeside([&] {
        Pop3Session session(Account(peer.port()));
        // A failed ASSERT only leaves the lambda. The test goes on, and the empty top then fails
        // the check below.
        ASSERT_EQ(session.Stat(), 1u);
        top = session.Top(1);
    });
    // The +OK line and the closing dot line are gone, the last header keeps its CR LF, and
    // "..X-Dot" has lost one dot.
    EXPECT_EQ(top, "Subject: s\r\n.X-Dot: y\r\n");
}

// The whole session ends at its deadline, however long each step may take, and at once when
// the stop flag is set.
TEST(Pop3Client, TheDeadlineAndTheStopFlagEndASlowServer)
{
    for (const bool stopFlag : {false, true}) {
        SCOPED_TRACE(stopFlag ? "stop flag" : "deadline");
        ScriptedPop3Peer peer;
        // No reply text, and the peer then stays silent with the connection open.
        peer.answer("STAT", {{}, true});
        std::atomic<bool> stop{false};
        Pop3Error error = Pop3Error::None;
        std::atomic<bool> done{false};
        std::thread work([&] {
            // Steps may take 60 seconds, far beyond the 10 seconds waited below, so an end in time
            // can only come from the 300 ms deadline or the flag.
            Pop3Account account = Account(peer.port(), 60000);
            if (!stopFlag)
                account.Deadline = QDeadlineTimer(300);
            Pop3Session session(account, &stop);
            EXPECT_FALSE(session.Stat());
            error = session.error();
            done = true;
        });
        // Waiting for STAT makes sure that the log-in is over and a reply is outstanding when the
        // flag is raised. RunBeside would not do here, as this thread must act while the session
        // runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.commands().contains("STAT"); }, 5000));
        if (stopFlag)
            stop = true;
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 10000);
        work.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(error, stopFlag ? Pop3Error::Stopped : Pop3Error::Timeout);
        // A session cut off in the middle of a reply does not say QUIT into it.
        EXPECT_FALSE(peer.commands().contains("QUIT"));
    }
}

TEST(Pop3Client, AnythingButAFittingCountIsAnError)
{
    // 4294967296 is one more than a quint32 holds and would become 0 if cut to 32 bits. The
    // overlong line does start with a usable count of 4, yet must be turned down for its length.
    const struct {
        const char* name;
        ScriptedPop3Peer::Answer stat;
        Pop3Error error;
    } cases[] = {
        {"-ERR", {"-ERR 7\r\n"}, Pop3Error::Reply},
        {"no number", {"+OK x\r\n"}, Pop3Error::Reply},
        {"past 32 bits", {"+OK 4294967296 10\r\n"}, Pop3Error::Reply},
        // Not a reply at all: nothing is searched for inside it.
        {"+OK inside", {"* +OK 4 10\r\n"}, Pop3Error::Reply},
        {"a line without end", {"+OK 4 " + QByteArray(4000, '1') + "\r\n"}, Pop3Error::TooLong},
        {"silence", {{}, true}, Pop3Error::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPop3Peer peer;
        peer.answer("STAT", c.stat);
        std::optional<quint32> count;
        Pop3Error error = Pop3Error::None;
        RunBeside([&] {
            // Half a second keeps the silent case short; the other cases fail on what they
            // receive.
            Pop3Session session(Account(peer.port(), 500));
            count = session.Stat();
            error = session.error();
        });
        EXPECT_FALSE(count);
        EXPECT_EQ(error, c.error);
    }
}

TEST(Pop3Client, AnEndlessHeaderBlockIsCutOff)
{
    ScriptedPop3Peer peer;
    peer.answer("STAT", {"+OK 1 10\r\n"});
    // The last flag makes the peer send header data without end, so the closing dot never comes.
    peer.answer("TOP", {"+OK\r\nFrom: a@b\r\n", false, true});
    std::optional<QByteArray> top;
    Pop3Error error = Pop3Error::None;
    RunBeside([&] {
        Pop3Session session(Account(peer.port(), 5000));
        ASSERT_EQ(session.Stat(), 1u);
        top = session.Top(1);
        error = session.error();
    });
    EXPECT_FALSE(top);
    // TooLong and not Timeout: the size limit must stop the reading before the 5 seconds are over.
    EXPECT_EQ(error, Pop3Error::TooLong);
}

TEST(Pop3Client, ARefusedLoginIsToldApartAndShowsTheServersReply)
{
    ScriptedPop3Peer peer;
    peer.refuseLogin(true);
    Pop3Error error = Pop3Error::None;
    QString reply;
    RunBeside([&] {
        Pop3Session session(Account(peer.port()));
        // The log-in happens inside the first command, so its refusal surfaces from Stat().
        EXPECT_FALSE(session.Stat());
        error = session.error();
        reply = session.lastReply();
    });
    // A refused log-in and a refused STAT both come as -ERR lines, but the latter gives
    // Pop3Error::Reply.
    EXPECT_EQ(error, Pop3Error::LoginRefused);
    EXPECT_EQ(reply, "-ERR [AUTH] refused");
    EXPECT_FALSE(reply.contains("secret"));
}

TEST(Pop3Client, UnsafeAccountsAreNeverSent)
{
    ScriptedPop3Peer peer;
    const struct {
        const char* name;
        // A line break inside a name would split one command in two: "ann\r\nDELE 1" would reach
        // the server as USER ann and then DELE 1. The password with a NUL is built with its length
        // of 7, since a plain C string would end at "sec".
        Pop3Account account;
    } cases[] = {
        {"CR LF in the user", {"127.0.0.1", peer.port(), "ann\r\nDELE 1", "secret"}},
        {"LF in the password", {"127.0.0.1", peer.port(), "ann", "sec\nret"}},
        {"NUL in the password", {"127.0.0.1", peer.port(), "ann", QByteArray("sec\0ret", 7)}},
        {"a URL for a host", {"127.0.0.1:1/x?", peer.port(), "ann", "secret"}},
        {"a user part in the host", {"evil@127.0.0.1", peer.port(), "ann", "secret"}},
        {"an empty host", {"", peer.port(), "ann", "secret"}},
        {"no port", {"127.0.0.1", 0, "ann", "secret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Error error = Pop3Error::None;
        RunBeside([&] {
            Pop3Session session(c.account);
            EXPECT_FALSE(session.Stat());
            // Top() has to refuse by itself as well, even after a failed Stat().
            EXPECT_FALSE(session.Top(1));
            error = session.error();
        });
        EXPECT_EQ(error, Pop3Error::BadAccount);
    }
    // Gives the event loop time to deliver bytes sent by mistake; without it the list could be
    // empty merely because nothing had been read yet.
    QTest::qWait(100);
    EXPECT_TRUE(peer.commands().isEmpty());
}

TEST(Pop3Client, PlainHostNames)
{
    // Plain means dotted labels in ASCII: no leading hyphen, empty label, closing dot, space,
    // slash or brackets. The 254 letters form a single label, beyond DNS's limits for both a label
    // (63) and a whole name (253).
    const struct {
        QString host;
        bool plain;
    } cases[] = {
        {"pop.example.test", true}, {"127.0.0.1", true}, {"localhost", true}, {"a-b.c", true},
        {"-a.test", false}, {"a..b", false}, {"a.test.", false}, {"a b", false}, {"a/b", false},
        {"[::1]", false}, {"höst.test", false}, {QString(254, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainHostName(c.host), c.plain) << c.host.toStdString();
}

TEST(Pop3Client, NothingListensIsAConnectError)
{
    // The probing server is closed again when RefusingPort returns, so the connect fails by
    // refusal and not by running into the time-out.
    const quint16 port = loopback::RefusingPort();
    Pop3Error error = Pop3Error::None;
    RunBeside([&] {
        Pop3Session session(Account(port));
        EXPECT_FALSE(session.Stat());
        error = session.error();
    });
    EXPECT_EQ(error, Pop3Error::Connect);
}
