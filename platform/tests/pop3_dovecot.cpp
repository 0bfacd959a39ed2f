// The POP3 client against dovecot-pop3d: the real log-in (USER and PASS, though dovecot offers
// SASL), STAT, TOP and a refused log-in, with the mailbox untouched.
#include "pop3client.h"
#include "pop3peers.h"
#include "pop3reply.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Any port is free in a network namespace of our own.
constexpr quint16 kPort = 1110;

class Dovecot : public ::testing::Test {
protected:
    static void TearDownTestSuite() { DovecotServer::StopShared(); }
    void SetUp() override
    {
        server = DovecotServer::Shared(kPort);
        if (!server)
            GTEST_SKIP() << "needs root and dovecot";
        server->setUser("ann", "Secret");
    }
    DovecotServer* server = nullptr;
};

QByteArray Message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nSubject: " + subject + "\r\nTo: ann@example.test\r\n\r\nThe body.\r\n";
}

} // namespace

TEST_F(Dovecot, CountsAndReadsHeadersWithoutTakingAnything)
{
    server->addMessage("ann", Message("\"Ann Lee\" <ann@example.test>", "Hello 1"));
    server->addMessage("ann", Message("bob@example.test", "Re: folded\r\n  subject"));
    Pop3Session session({"127.0.0.1", kPort, "ann", "Secret", 5000});
    ASSERT_EQ(session.Stat(), 2u) << session.lastReply().toStdString();
    QList<pop3::HeaderFields> headers;
    for (quint32 n = 1; n <= 2; ++n) {
        const auto top = session.Top(n);
        ASSERT_TRUE(top) << int(session.error());
        EXPECT_FALSE(top->contains("The body."));
        const auto fields = pop3::ParseHeaderBlock(*top);
        ASSERT_TRUE(fields);
        headers << *fields;
    }
    QList<QByteArray> subjects = {headers[0].Subject, headers[1].Subject};
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, QList<QByteArray>({"Hello 1", "Re: folded subject"}));
    EXPECT_EQ(server->messageCount("ann"), 2);
}

TEST_F(Dovecot, AWrongPasswordIsARefusedLogin)
{
    server->addMessage("ann", Message("a@b", "x"));
    Pop3Session session({"127.0.0.1", kPort, "ann", "secret", 5000}); // case matters
    EXPECT_FALSE(session.Stat());
    EXPECT_EQ(session.error(), Pop3Error::LoginRefused);
    EXPECT_TRUE(session.lastReply().startsWith("-ERR")) << session.lastReply().toStdString();
}

TEST_F(Dovecot, AnEmptyMailboxCountsZero)
{
    Pop3Session session({"127.0.0.1", kPort, "ann", "Secret", 5000});
    EXPECT_EQ(session.Stat(), 0u);
}

// dovecot offers SASL PLAIN; the client still logs in with USER then PASS, and sends nothing
// else than its commands.
TEST_F(Dovecot, TheWireCarriesUserThenPass)
{
    server->addMessage("ann", Message("a@example.test", "One"));
    RecordingProxy proxy(kPort);
    ASSERT_NE(proxy.port(), 0);
    {
        Pop3Session session({"127.0.0.1", proxy.port(), "ann", "Secret", 5000});
        ASSERT_EQ(session.Stat(), 1u) << session.lastReply().toStdString();
        const auto top = session.Top(1);
        ASSERT_TRUE(top) << int(session.error());
        EXPECT_TRUE(top->contains("Subject: One"));
    }
    EXPECT_EQ(proxy.clientBytes(), "USER ann\r\nPASS Secret\r\nSTAT\r\nTOP 1 0\r\nQUIT\r\n");
    EXPECT_EQ(server->messageCount("ann"), 1);
}
