/*
 * Runs the profile functions on real files, folders and symbolic links below "my friends", and
 * checks the user name errors on plain strings. The file tests share a fixture that turns short
 * relative names into paths; each builds a small tree, makes one call and then looks at what is
 * left on disk. Tests with links put the targets in a separate temporary folder, so a deletion
 * that follows a link shows up as a lost file there.
 */
#include "common/profiles.h"

#include "printers.h"
#include "suitedirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

class Profiles : public ::testing::Test {
protected:
    // The tests hold only while the Windows folder that FriendsFolder() asks for is the one
    // windowsFile() builds its paths in.
    SuiteDirs dirs;

    QString friends(const QString& relative = {}) const
    {
        return relative.isEmpty() ? dirs.windowsFile("my friends") : dirs.windowsFile("my friends/" + relative);
    }
    void file(const QString& relative) const { SuiteDirs::writeFile(friends(relative), "x"); }
    void folder(const QString& relative) const { QDir().mkpath(friends(relative)); }
    // QFileInfo::exists follows links and is false for a dangling one, so tests about a link
    // itself ask isSymLink() instead.
    bool exists(const QString& relative) const { return QFileInfo::exists(friends(relative)); }
};

} // namespace

TEST_F(Profiles, ListOffersTenNamesWithoutDotsAndNeverMessages)
{
    // Eleven candidates for ten places. Which one is left out depends on the file system's order,
    // so the checks look at the count and the prefix, not at exact names.
    for (int i = 0; i < 11; ++i)
        folder(QString("user%1").arg(i));
    folder("Messages");
    folder("messages");
    folder("ann.old");
    folder("...");
    file("notes.txt");

    const QStringList names = ListProfiles();
    EXPECT_EQ(names.size(), 10);
    for (const QString& name : names) {
        EXPECT_TRUE(name.startsWith("user")) << name.toStdString();
        EXPECT_FALSE(name.contains('.'));
    }
}

TEST_F(Profiles, ListOffersFilesWithoutExtensionToo)
{
    folder("ann");
    file("bob");
    file("carl.dat");
    QStringList names = ListProfiles();
    // ListProfiles does not sort, so the names are put in order before comparing.
    names.sort();
    EXPECT_EQ(names, QStringList({"ann", "bob"}));
}

TEST_F(Profiles, ListIsEmptyWithoutTheFolder)
{
    EXPECT_TRUE(ListProfiles().isEmpty());
}

// An empty error means the name is accepted. "../x" gets the forbidden character text because of
// its slash; the dots text is for names with nothing but dots.
TEST(UserNames, RefusedNamesGiveTheirErrorText)
{
    const QString forbidden =
        "\rSpaces or  \\/:*?\"'<>|= characters are not permitted in your user name. Please retry.";
    const QString comma = "\rCommas are not permitted in your user name. Please retry.";
    const QString dots = "\rA user name cannot be made of dots only. Please retry.";
    const struct {
        QString name;
        QString error;
    } cases[] = {
        {"ann", ""},
        {"ann.smith", ""},
        {"Zo\u00EB", ""},
        {"a b", forbidden},   {"a\"b", forbidden}, {"a\\b", forbidden}, {"a/b", forbidden},
        {"a:b", forbidden},   {"a*b", forbidden},  {"a?b", forbidden},  {"a'b", forbidden},
        {"a<b", forbidden},   {"a>b", forbidden},  {"a|b", forbidden},  {"a=b", forbidden},
        {"a,b", comma},       {",", comma},
        {".", dots},          {"..", dots},        {"....", dots},
        {"../x", forbidden},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserNameError(c.name), c.error) << c.name.toStdString();
}

// The leading dot matters for folders only: the file .hidden is deleted, while .keep is skipped
// together with its contents.
TEST_F(Profiles, DeleteFolderTreeDeletesFilesAndKeepsFolders)
{
    file("ann/user.dat");
    file("ann/.hidden");
    file("ann/messages/1.txt");
    file("ann/mail/new/a.eml");
    file("ann/.keep/inside.txt");

    DeleteFolderTree(friends("ann"));
    EXPECT_FALSE(exists("ann/user.dat"));
    EXPECT_FALSE(exists("ann/.hidden"));
    EXPECT_FALSE(exists("ann/messages/1.txt"));
    EXPECT_FALSE(exists("ann/mail/new/a.eml"));
    EXPECT_TRUE(exists("ann/mail/new"));
    // A folder whose name begins with "." is not entered.
    EXPECT_TRUE(exists("ann/.keep/inside.txt"));
}

TEST_F(Profiles, DeleteFolderTreeNeverFollowsALinkOutOfTheTree)
{
    QTemporaryDir outside;
    SuiteDirs::writeFile(outside.filePath("precious/keep.txt"), "keep");
    SuiteDirs::writeFile(outside.filePath("single.txt"), "keep");
    file("ann/user.dat");
    folder("ann/mail");
    ASSERT_TRUE(QFile::link(outside.filePath("precious"), friends("ann/mail/linked")));
    ASSERT_TRUE(QFile::link(outside.filePath("single.txt"), friends("ann/file-link")));
    // The target is never created. Such a link is neither a file nor a folder to QFileInfo, so it
    // is removed only because links are tested for on their own.
    ASSERT_TRUE(QFile::link(outside.filePath("gone"), friends("ann/dangling")));

    DeleteFolderTree(friends("ann"));
    EXPECT_TRUE(QFile::exists(outside.filePath("precious/keep.txt")));
    EXPECT_TRUE(QFile::exists(outside.filePath("single.txt")));
    EXPECT_FALSE(QFileInfo(friends("ann/mail/linked")).isSymLink());
    EXPECT_FALSE(QFileInfo(friends("ann/file-link")).isSymLink());
    EXPECT_FALSE(QFileInfo(friends("ann/dangling")).isSymLink());
}

TEST_F(Profiles, DeleteFolderTreeOnALinkTouchesNothing)
{
    QTemporaryDir outside;
    SuiteDirs::writeFile(outside.filePath("keep.txt"), "keep");
    // Creates "my friends" itself, which must exist before a link can be placed in it.
    folder("");
    ASSERT_TRUE(QFile::link(outside.path(), friends("ann")));
    // With a link as the root the function returns before listing anything, so the files behind it
    // are not reached.
    DeleteFolderTree(friends("ann"));
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
}

// Each known folder starts with a file in it, and rmdir takes only empty folders, so the files
// have to go first. "mail" can go only after its five subfolders, and the profile folder last.
TEST_F(Profiles, DeleteProfileRemovesTheKnownFoldersWhenEmpty)
{
    file("ann/user.dat");
    file("ann/bob.cnt");
    for (const char* sub : {"messages", "tasks", "mail/deleted", "mail/sent", "mail/old", "mail/new",
                            "mail/outbox"})
        file(QString("ann/%1/f").arg(sub));
    DeleteProfile("ann");
    EXPECT_FALSE(exists("ann"));
    EXPECT_TRUE(exists(""));
}

// The photo is deleted like any other file, but "photos" is not among the known folders and stays.
// That keeps "ann" from being empty, so its rmdir fails and the folder remains.
TEST_F(Profiles, DeleteProfileKeepsTheUserFolderForAFolderOfAnotherName)
{
    file("ann/user.dat");
    file("ann/messages/1.txt");
    file("ann/photos/me.jpg");
    DeleteProfile("ann");
    EXPECT_TRUE(exists("ann"));
    EXPECT_TRUE(exists("ann/photos"));
    EXPECT_FALSE(exists("ann/photos/me.jpg"));
    EXPECT_FALSE(exists("ann/user.dat"));
    EXPECT_FALSE(exists("ann/messages"));
}

TEST_F(Profiles, DeleteProfileOfALinkRemovesTheLinkOnly)
{
    QTemporaryDir outside;
    SuiteDirs::writeFile(outside.filePath("user.dat"), "[user]\r\n");
    SuiteDirs::writeFile(outside.filePath("messages/1.txt"), "note");
    folder("");
    ASSERT_TRUE(QFile::link(outside.path(), friends("ann")));
    DeleteProfile("ann");
    // Unlike DeleteFolderTree, which leaves a root link in place, DeleteProfile removes the link
    // itself.
    EXPECT_FALSE(QFileInfo(friends("ann")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath("user.dat")));
    EXPECT_TRUE(QFile::exists(outside.filePath("messages/1.txt")));
}
