/*
 * Checks how a contact file is written and read, down to its exact bytes, and how group member
 * lists are joined and split. Setters write straight to disk, so tests compare the file after
 * calling them; readers are tried on files written by hand with mixed case, odd values and
 * repeated sections. The one-pass summary is held against the single-key readers, since a load and
 * a later read must not disagree.
 */
#include "contactfile.h"
#include "printers.h"
#include "suitedirs.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// The folder is made before each test, but no contact file is, so every test starts from an empty
// folder.
class ContactFileTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    QString folder() const { return dirs.windowsFile("my friends/bob/"); }
    QString file(const QString& name) const { return folder() + name; }
    void SetUp() override { QDir().mkpath(folder()); }
};

TEST_F(ContactFileTest, EveryKeyWrittenAsSpelled)
{
    ContactFile f(folder(), "ann");
    EXPECT_EQ(f.path(), file("ann.cnt"));
    EXPECT_FALSE(f.exists());
    // The first setter creates the file, which did not exist a line earlier.
    EXPECT_TRUE(f.setUserId("ann"));
    f.setUserRef("Ann Smith");
    f.setEmail("ann@example.org");
    f.setDirectConnect("10.0.0.7");
    f.setAutoAns(true);
    f.setAutoReject(false);
    f.setIgnoreMessages(true);
    f.setFloat();
    f.setOnline(false);
    f.setIsGroup(false);
    f.setMembers("");
    f.setBlocked(true);
    EXPECT_TRUE(f.exists());
    // Keys stand in the order of the calls above. Flags are written as 1 or 0, and empty members
    // still get their key.
    EXPECT_EQ(SuiteDirs::readFile(file("ann.cnt")),
              QByteArray("[Friend]\r\n"
                         "UserID=ann\r\n"
                         "UserRef=Ann Smith\r\n"
                         "email=ann@example.org\r\n"
                         "DirectConnect=10.0.0.7\r\n"
                         "AutoAns=1\r\n"
                         "AutoReject=0\r\n"
                         "IgnoreMessages=1\r\n"
                         "float=1\r\n"
                         "online=0\r\n"
                         "isGroup=0\r\n"
                         "members=\r\n"
                         "BLOCK=1\r\n"));
}

TEST_F(ContactFileTest, ReadsEverySpellingAndDefaults)
{
    // The members key sits in a second section of the same name and is still found. The blanks
    // around the address are dropped on reading.
    SuiteDirs::writeFile(file("ann.cnt"),
                         "[FRIEND]\r\nEMAIL=a@x\r\nBlock=1\r\nISGROUP=7\r\nignoremessages=yes\r\n"
                         "autoans=0\r\nDIRECTCONNECT= 10.1.1.1 \r\n[friend]\r\nmembers=ann,bob,\r\n");
    ContactFile f(folder(), "ANN"); // the file is found whatever the case
    EXPECT_EQ(f.email(), QStringLiteral("a@x"));
    EXPECT_TRUE(f.blocked());
    EXPECT_TRUE(f.isGroup());          // any number but 0
    EXPECT_FALSE(f.ignoreMessages());  // no number
    EXPECT_FALSE(f.autoAns());
    EXPECT_FALSE(f.autoReject());      // missing
    EXPECT_FALSE(f.online());
    EXPECT_EQ(f.directConnect(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(f.members(), QStringLiteral("ann,bob,"));
    EXPECT_EQ(f.userId(), QString());

    const ContactFile::Summary s = f.summary();
    EXPECT_TRUE(s.isGroup);
    EXPECT_TRUE(s.blocked);
    EXPECT_FALSE(s.ignoreMessages);
    EXPECT_EQ(s.directConnect, QStringLiteral("10.1.1.1"));

    ContactFile missing(folder(), "nobody");
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.blocked());
    EXPECT_EQ(missing.email(), QString());
    EXPECT_FALSE(QFileInfo::exists(file("nobody.cnt"))); // reading creates nothing
}

TEST_F(ContactFileTest, ExistingKeysKeepTheirSpelling)
{
    SuiteDirs::writeFile(file("ann.cnt"), "[FRIEND]\r\nEMAIL=old\r\nBlock=0\r\n");
    ContactFile f(folder(), "ann");
    f.setEmail("new@x");
    f.setBlocked(true);
    // This key is missing, so it is added at the end in the writer's own spelling.
    f.setOnline(true);
    EXPECT_EQ(SuiteDirs::readFile(file("ann.cnt")),
              QByteArray("[FRIEND]\r\nEMAIL=new@x\r\nBlock=1\r\nonline=1\r\n"));
}

TEST_F(ContactFileTest, UnsafeNamesReachNoPath)
{
    for (const char* name : {"", "..", "../bob", "a/b", "x\\y"}) {
        EXPECT_TRUE(ContactFilePath(folder(), name).isEmpty()) << name;
        ContactFile f(folder(), name);
        // With no path to write to, a setter reports false and a reader gives its default; the
        // listings below show that nothing appeared in the folder or beside it.
        EXPECT_FALSE(f.setBlocked(true));
        EXPECT_FALSE(f.blocked());
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(dirs.windowsFile("my friends")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"bob"});
    // Names that are odd but harmless as files still work: the folder may hold them.
    EXPECT_EQ(ContactFilePath(folder(), "ann smith"), file("ann smith.cnt"));
}

// The one-pass summary of a load must read every value as the single-key readers do.
TEST_F(ContactFileTest, SummaryAgreesWithTheSingleReaders)
{
    // Decimal, signed and hexadecimal forms, quoted values, plain words, and numbers beyond 32
    // bits. The loop does not fix what a value means, just that both ways of reading agree on it.
    const char* values[] = {"1", "0", "2", "-1", "+3", " 1 ", "$10", "$0", "0x0", "0X1F", "-$1", "abc", "",
                            "1a", "a1", "0.5", "99999999999", "2147483648", "-2147483648", "0x100000000",
                            "0xFFFFFFFF", "\"1\"", "'0'", "--1", "yes"};
    for (const char* v : values) {
        const QByteArray text = QByteArray("[Friend]\r\nisGroup=") + v + "\r\nBLOCK=" + v + "\r\nIgnoreMessages="
                                + v + "\r\nDirectConnect=" + v + "\r\nonline=" + v + "\r\n";
        SuiteDirs::writeFile(file("x.cnt"), text);
        ContactFile f(file("x.cnt"));
        const ContactFile::Summary s = f.summary();
        EXPECT_EQ(s.isGroup, f.isGroup()) << v;
        EXPECT_EQ(s.blocked, f.blocked()) << v;
        EXPECT_EQ(s.ignoreMessages, f.ignoreMessages()) << v;
        EXPECT_EQ(s.directConnect, f.directConnect()) << v;
        // Compared as text, not as a number: a zero written as "$0" does not count as marked
        // offline.
        EXPECT_EQ(s.markedOffline, f.readString("online") == "0") << v;
    }
    // Repeated sections and keys: the first value wins in both.
    SuiteDirs::writeFile(file("x.cnt"), "[FRIEND]\r\nblock=0\r\n[other]\r\nisGroup=1\r\n"
                                        "[Friend]\r\nBLOCK=1\r\nisgroup=1\r\nISGROUP=0\r\n");
    // block is 0 from the first section, so the later 1 is ignored. For isGroup the 1 comes before
    // the 0 within the second Friend section.
    ContactFile f(file("x.cnt"));
    EXPECT_FALSE(f.summary().blocked);
    EXPECT_EQ(f.summary().blocked, f.blocked());
    EXPECT_TRUE(f.summary().isGroup);
    EXPECT_EQ(f.summary().isGroup, f.isGroup());
}

// Joining puts a comma after each name, the last included. Splitting accepts a list without that
// comma, skips empty pieces and also divides at blanks, so a name with a blank in it would come
// back as two.
TEST(GroupMembers, JoinAndSplit)
{
    EXPECT_EQ(JoinMembers({"ann", "bob"}), QStringLiteral("ann,bob,"));
    EXPECT_EQ(JoinMembers({}), QString());
    struct Case {
        QString text;
        QStringList members;
    } cases[] = {
        {"ann,bob,", {"ann", "bob"}},
        {"ann,bob", {"ann", "bob"}},
        {"ann bob", {"ann", "bob"}},
        {" ann , bob ,", {"ann", "bob"}},
        {",,ann,,", {"ann"}},
        {"", {}},
        {",", {}},
        {"_team,", {"_team"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitMembers(c.text), c.members) << c.text.toStdString();
}

} // namespace
