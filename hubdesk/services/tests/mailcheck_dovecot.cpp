// The mail check against dovecot-pop3d in a network namespace of the test program's own.
#include "mailfixture.h"

#include "services/mailhooks.h"

#include "session/sessionstate.h"

#include "inifile.h"
#include "mailinf.h"
#include "pop3peers.h"
#include "printers.h"
#include "scramble.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// A fixed number works because no other program can hold a port in this network namespace, and the
// accounts written to mail.inf need the same number the server is started with.
constexpr quint16 kPort = 1110; // any port: the namespace is ours

// One server serves the whole suite and is stopped after the last test. The counts expected below
// assume that ann and bob begin each test with empty mailboxes.
class MailCheckDovecot : public MailCheckTest {
protected:
    static void TearDownTestSuite() { platform::DovecotServer::StopShared(); }
    void SetUp() override
    {
        server = platform::DovecotServer::Shared(kPort);
        // GTEST_SKIP returns from SetUp, so the null server is not used below and the test body
        // does not run.
        if (!server)
            GTEST_SKIP() << "needs root and dovecot";
        server->setUser("ann", "Secret");
        server->setUser("bob", "Bob's");
    }
    void deliver(const QByteArray& user, const QByteArray& from, const QByteArray& subject)
    {
        // Sender and subject go in as given, so a caller can pass a subject with a line break and
        // leading blanks to get a folded header.
        server->addMessage(user, "From: " + from + "\r\nSubject: " + subject + "\r\nTo: x@example.test\r\n\r\nBody\r\n");
    }
    QString status(const QString& key) const
    {
        // Keys are login and host joined by a dot, such as "ann.127.0.0.1"; an account without a
        // stored count reads as an empty string.
        return orvik::IniFile(dirs.windowsFile("my friends/ann/mail/status.inf")).readString("status", key);
    }
    platform::DovecotServer* server = nullptr;
};

} // namespace

// New mail is judged by comparing the mailbox's count with the one in status.inf: 4 against
// nothing is news, 4 against 4 is not, 5 against 4 is.
TEST_F(MailCheckDovecot, ReportsNewMailOnceWithSendersAndSubjects)
{
    deliver("ann", "\"Ann Lee\" <ann@example.test>", "Hello 1");
    deliver("ann", "bob@example.test", "");
    // Unfolding must replace the line break and its two blanks with a single blank, giving "Re: a
    // folded subject".
    deliver("ann", "Carl Diaz <carl@example.test>", "Re: a folded\r\n  subject");
    deliver("ann", "dee@example.test", "Hello 4");
    addAccount("Home", "127.0.0.1", kPort, "ann", "Secret");

    ASSERT_TRUE(check(true));
    EXPECT_EQ(channelTexts(), QStringList({"CHECKING \rANN", "YOU HAVE MAIL!"}));
    EXPECT_EQ(status("ann.127.0.0.1"), "4");
    QStringList lines = QString::fromLatin1(headersInf()).split("\r\n", Qt::SkipEmptyParts);
    // Sorting leaves the order of the lines open. Capitals sort before small letters, so "Carl
    // Diaz" comes ahead of "bob".
    lines.sort();
    EXPECT_EQ(lines, QStringList({"Ann Lee;Hello 1", "Carl Diaz;Re: a folded subject", "bob@example.test;(no subject)",
                                  "dee@example.test;Hello 4"}));
    EXPECT_EQ(alerts, 1);
    ASSERT_EQ(sounds.played().size(), 1);
    EXPECT_TRUE(sounds.played().at(0).path.endsWith("/" + SoundFileName(16)));
    EXPECT_EQ(server->messageCount("ann"), 4); // nothing taken

    // Nothing new: "NO MAIL", and headers.inf is empty again.
    ASSERT_TRUE(check(true));
    EXPECT_EQ(channelTexts(), QStringList({"CHECKING \rANN", "NO MAIL"}));
    EXPECT_EQ(headersInf(), "");
    EXPECT_EQ(alerts, 1);

    // A fifth message is reported once.
    deliver("ann", "eve@example.test", "Five");
    ASSERT_TRUE(check(false));
    EXPECT_EQ(channelTexts(), QStringList({"YOU HAVE MAIL!"}));
    EXPECT_EQ(status("ann.127.0.0.1"), "5");
    // All five messages are listed again, not just the one that is new.
    EXPECT_EQ(QString::fromLatin1(headersInf()).count("\r\n"), 5);
    EXPECT_EQ(alerts, 2);
    ASSERT_TRUE(check(false));
    // An unattended check without news stays silent, where the manual one above showed "NO MAIL".
    EXPECT_TRUE(channelTexts().isEmpty());
    EXPECT_EQ(alerts, 2);
}

TEST_F(MailCheckDovecot, AWrongPasswordIsAskedForAndTheRightOneStored)
{
    deliver("ann", "a@example.test", "One");
    deliver("bob", "b@example.test", "Two");
    addAccount("Home", "127.0.0.1", kPort, "ann", "wrong");
    addAccount("Work", "127.0.0.1", kPort, "bob", "also wrong");
    addAccount("Last", "127.0.0.1", kPort, "ann", "Secret");
    // Home: "&Ok" with the right password typed with blanks, case kept; Work: "&Cancel".
    loginAnswers = {{1, " ann ", "  Secret "}, {0}};
    ASSERT_TRUE(check(true));
    ASSERT_EQ(loginsShown.size(), 2);
    EXPECT_EQ(loginsShown[0].host, "127.0.0.1");
    EXPECT_EQ(loginsShown[0].user, "ann");
    EXPECT_EQ(loginsShown[0].password, "");
    EXPECT_TRUE(loginsShown[0].caption.startsWith("Message -ERR")) << loginsShown[0].caption.toStdString();
    // The caption carries the server's reply but not the password that was refused.
    EXPECT_FALSE(loginsShown[0].caption.contains("wrong"));
    EXPECT_EQ(loginsShown[1].user, "bob");

    const QByteArray inf = SuiteDirs::readFile(mailInf());
    EXPECT_TRUE(inf.contains("Password=" + orvik::EncodePassword("Secret").toLatin1())) << inf.constData();
    EXPECT_EQ(orvik::MailInf(mailInf()).Read("Home").Login, "ann");
    EXPECT_EQ(orvik::MailInf(mailInf()).Read("Work").Password, "also wrong");
    // Home and Last have the same login and host, so they share this one count.
    EXPECT_EQ(status("ann.127.0.0.1"), "1");
    // Bob was never logged on, so no count was stored for him.
    EXPECT_EQ(status("bob.127.0.0.1"), "");
    EXPECT_EQ(QFileInfo(mailInf()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}
