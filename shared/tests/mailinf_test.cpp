#include "mailinf.h"

#include "printers.h"
#include "scramble.h"
#include "suitedirs.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvik;

namespace {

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
    EXPECT_EQ(bare.PopPort, 110);
    EXPECT_FALSE(bare.Default);
    EXPECT_TRUE(bare.Login.isEmpty());

    // A stored password that does not unscramble reads as empty, so the user is asked again.
    const MailAccount broken = inf.Read("Broken");
    EXPECT_EQ(broken.Password, "");
    EXPECT_EQ(broken.PopPort, 110);
}

TEST(MailInf, StaysReadableByItsOwnerOnly)
{
    SuiteDirs dirs;
    QDir().mkpath(dirs.windowsFile("my friends/ann/mail"));
    MailInf inf(MailAccountFile("ann"));
    EXPECT_FALSE(inf.exists());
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

    ASSERT_TRUE(inf.EraseAccount("home"));
    EXPECT_EQ(inf.Accounts(), QStringList({"Work"}));
}

TEST(MailInf, AWriteWithoutTheMailFolderFails)
{
    SuiteDirs dirs;
    MailInf inf(MailAccountFile("nobody"));
    EXPECT_FALSE(inf.WriteKey("Home", "POP", "x"));
    EXPECT_FALSE(inf.exists());
}
