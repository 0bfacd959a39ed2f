/*
 * Checks the per-user mail account file: where it lies, how accounts read with their defaults, and
 * that it stays closed to other users. The tests that write create the mail folder first, because
 * a write does not make it. Passwords are stored scrambled, and the tests read them back through
 * Read. Reading all accounts at once is held against reading them one by one, and a batch of keys
 * must go in whole or not at all.
 */
#include "mailinf.h"

#include "printers.h"
#include "scramble.h"
#include "suitedirs.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Keeps the read and write flags of owner, group and others. Qt's flags for the current user are
// dropped, since they would upset the comparison with OwnerOnly; execute flags are not looked at.
QFileDevice::Permissions Mode(const QString& path)
{
    return QFileInfo(path).permissions()
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
              | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

TEST(MailInf, TheFileLiesInTheUsersMailFolder)
{
    SuiteDirs dirs;
    EXPECT_EQ(MailAccountFile("ann"), dirs.windowsDir() + "/my friends/ann/mail/mail.inf");
    // No user recorded: the folder mail directly inside my friends.
    EXPECT_EQ(MailAccountFile(""), dirs.windowsDir() + "/my friends/mail/mail.inf");
}

TEST(MailInf, ReadsAccountsWithTheirDefaults)
{
    SuiteDirs dirs;
    // The three accounts cover a full record, one with no keys at all, and one whose password and
    // port are present but unusable.
    dirs.writeWindowsFile("my friends/ann/mail/mail.inf",
                          "[Home]\r\nname=Ann Lee\r\nemail=ann@example.test\r\nPOP=pop.example.test\r\n"
                          "POPport=995\r\nSMTP=smtp.example.test\r\nLogin=ann\r\nPassword="
                              + EncodePassword("Secret").toLatin1()
                              + "\r\nDefault=1\r\n"
                                "[Bare]\r\n"
                                "[Broken]\r\nPassword=12-x-\r\nPOPPORT=oops\r\n");
    MailInf inf(MailAccountFile("ann"));
    EXPECT_EQ(inf.Accounts(), QStringList({"Home", "Bare", "Broken"}));
    EXPECT_TRUE(inf.HasAccount("HOME"));
    EXPECT_FALSE(inf.HasAccount("Work"));

    // The section is asked for in other case than the file has it, and must be found all the same.
    const MailAccount home = inf.Read("home");
    EXPECT_EQ(home.Name, "Ann Lee");
    EXPECT_EQ(home.Email, "ann@example.test");
    EXPECT_EQ(home.Pop, "pop.example.test");
    EXPECT_EQ(home.PopPort, 995);
    EXPECT_EQ(home.Smtp, "smtp.example.test");
    EXPECT_EQ(home.Login, "ann");
    EXPECT_EQ(home.Password, "Secret");
    EXPECT_TRUE(home.Default);

    const MailAccount bare = inf.Read("Bare");
    // 110 is the standard POP3 port, used when the account names none.
    EXPECT_EQ(bare.PopPort, 110);
    EXPECT_FALSE(bare.Default);
    EXPECT_TRUE(bare.Login.isEmpty());

    // A stored password that does not unscramble reads as empty, so the user is asked again.
    const MailAccount broken = inf.Read("Broken");
    EXPECT_EQ(broken.Password, "");
    // A port that is no number counts like a missing one: "oops" gives 110.
    EXPECT_EQ(broken.PopPort, 110);
}

TEST(MailInf, StaysReadableByItsOwnerOnly)
{
    SuiteDirs dirs;
    QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
    MailInf inf(MailAccountFile("ann"));
    EXPECT_FALSE(inf.exists());
    // Blanks at the ends of a password are dropped before it is stored, while its case and inner
    // blank stay: "  MiXed Case  " reads back as "MiXed Case".
    ASSERT_TRUE(inf.WritePassword("Home", "  MiXed Case  "));
    EXPECT_EQ(Mode(inf.path()), OwnerOnly);
    EXPECT_EQ(inf.Read("Home").Password, "MiXed Case");

    // A file someone made readable by all is made owner-only again by the next write.
    QFile::setPermissions(inf.path(), OwnerOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    ASSERT_TRUE(inf.WriteKey("Home", "Login", "ann"));
    EXPECT_EQ(Mode(inf.path()), OwnerOnly);
    ASSERT_TRUE(inf.WriteKey("Work", "POP", "pop.work.test"));
    EXPECT_EQ(Mode(inf.path()), OwnerOnly);
    EXPECT_EQ(inf.Accounts(), QStringList({"Home", "Work"}));

    // Erasing ignores case as well, and must leave the other account in place.
    ASSERT_TRUE(inf.EraseAccount("home"));
    EXPECT_EQ(inf.Accounts(), QStringList({"Work"}));
}

TEST(MailInf, AWriteWithoutTheMailFolderFails)
{
    SuiteDirs dirs;
    // The mail folder of this user is not created here, so the write must report failure and not
    // build the path itself.
    MailInf inf(MailAccountFile("nobody"));
    EXPECT_FALSE(inf.WriteKey("Home", "POP", "x"));
    EXPECT_FALSE(inf.exists());
}

namespace {
// Joins the account's fields into one line, so a single comparison covers them and a failure
// prints both accounts in full. The section name is among them, so right values under a wrong name
// still fail.
std::string Describe(const MailAccount& a)
{
    return QStringList({a.Section, a.Name, a.Email, a.Pop, QString::number(a.PopPort), a.Smtp, a.Login,
                        a.Password, a.Default ? "default" : "-"})
        .join('|')
        .toStdString();
}
} // namespace

// The list reads the file once; each row must be what reading its account alone gives.
TEST(MailInf, ReadingAllAccountsAtOnceGivesWhatEachReadGives)
{
    SuiteDirs dirs;
    const QByteArray password = EncodePassword("Secret").toLatin1();
    // The rows hold the places where a single pass over the file could drift from a lookup by
    // name: repeated sections and keys, keys outside a section, odd brackets, mixed line ends and
    // no content.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"plain accounts", "[Home]\r\nname=Ann\r\nPOP=pop.test\r\nLogin=ann\r\nPassword=" + password
                               + "\r\nDefault=1\r\n[Work]\r\nlogin=a.lee\r\n"},
        {"keys before the first section belong to none", "Login=stray\r\n[Home]\r\nPOP=p\r\n"},
        {"one name twice in other case: one account", "[Home]\r\nPOP=first\r\n[Work]\r\nPOP=w\r\n"
                                                      "[HOME]\r\nPOP=second\r\nLogin=late\r\n"},
        {"a key twice: the first wins", "[Home]\r\nlogin=one\r\nLOGIN=two\r\n"},
        {"quotes, blanks and odd lines", "; note\r\n  [ Home ]  \r\n Login = \"ann\" \r\nnonsense\r\n=x\r\n"
                                         "POPport=0x10\r\nDefault=yes\r\n"},
        {"an older version's name with a bracket", "[Home [ISP]]\r\nLogin=ann\r\nPOP=pop.isp.test\r\n"},
        {"bare line ends and no last line end", "[A]\nPOP=a\r[B]\r\nPOP=b"},
        {"an empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dirs.writeWindowsFile("my friends/ann/mail/mail.inf", c.content);
        // Made anew for each row, after the file has been replaced, so nothing from the row before
        // can answer.
        const MailInf inf(MailAccountFile("ann"));
        const QStringList sections = inf.Accounts();
        const QList<MailAccount> all = inf.ReadAll();
        // The loop uses one index for both lists, so their sizes must match before it starts; a
        // difference ends the test here.
        ASSERT_EQ(all.size(), sections.size());
        for (int i = 0; i < all.size(); ++i)
            EXPECT_EQ(Describe(all[i]), Describe(inf.Read(sections[i])));
    }
}

// A save of several keys is one replace of the file, and a refused name writes nothing.
TEST(MailInf, SeveralKeysGoInOneWrite)
{
    SuiteDirs dirs;
    QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
    MailInf inf(MailAccountFile("ann"));
    // PasswordEntry gives the password in its stored form, trimmed and scrambled, so it can share
    // one replace with the plain keys; " Pw " comes back as "Pw".
    ASSERT_TRUE(inf.WriteEntries({{"Home", "POP", "pop.test"}, {"Home", "Login", "ann"},
                                  MailInf::PasswordEntry("Home", " Pw ")}));
    EXPECT_EQ(Mode(inf.path()), OwnerOnly);
    EXPECT_EQ(inf.Read("Home").Password, "Pw");
    const QByteArray before = SuiteDirs::readFile(inf.path());
    // The first entry is valid and would change POP, but the bracket in "Ho]me" refuses the whole
    // batch. Comparing the bytes shows that other.test never reached the file.
    EXPECT_FALSE(inf.WriteEntries({{"Home", "POP", "other.test"}, {"Ho]me", "POP", "x"}}));
    EXPECT_EQ(SuiteDirs::readFile(inf.path()), before);
}
