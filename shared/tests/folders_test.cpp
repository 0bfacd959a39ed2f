/*
 * Checks how the suite finds its folders and how paths are joined, converted, created and matched
 * against the disk. The tests that touch files build a SuiteDirs first and compare with the paths
 * it gives. The expected strings also fix who ends in a slash: GetExeDir and UserFolder do,
 * GetWindowsFolder does not.
 */
#include "folders.h"
#include "printers.h"
#include "suitedirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvik;

TEST(Folders, WindowsFolderFromTheEnvironment)
{
    SuiteDirs dirs;
    EXPECT_EQ(GetWindowsFolder(), dirs.windowsDir());
    qputenv("ORVIK_WINDOWS_DIR", (dirs.windowsDir() + "//").toLocal8Bit());
    EXPECT_EQ(GetWindowsFolder(), dirs.windowsDir()); // never with a trailing separator
    // Far longer than 51 characters: the old buffer limit does not apply.
    const QString deep = dirs.root() + "/" + QString(120, 'w');
    qputenv("ORVIK_WINDOWS_DIR", deep.toLocal8Bit());
    EXPECT_EQ(GetWindowsFolder(), deep);
}

TEST(Folders, ExeDirAndUserFolder)
{
    {
        // The inner block ends the life of dirs before the last check, which needs the override of
        // the program folder gone.
        SuiteDirs dirs;
        EXPECT_EQ(GetExeDir(), dirs.programDir());
        EXPECT_EQ(UserFolder("ann"), dirs.windowsDir() + "/my friends/ann/");
        // Once Bob exists on disk, BOB and bob both lead to it in the disk's spelling; ann above
        // has no folder and comes back as asked for.
        ForceFolders(dirs.windowsDir() + "/my friends/Bob");
        EXPECT_EQ(UserFolder("BOB"), dirs.windowsDir() + "/my friends/Bob/");
        EXPECT_EQ(UserFolder("bob"), dirs.windowsDir() + "/my friends/Bob/");
    }
    // Without the override it is the test program's own folder.
    EXPECT_EQ(GetExeDir(), QCoreApplication::applicationDirPath() + "/");
}

TEST(Folders, JoinAndConvertPaths)
{
    // One separator stands at the joint however many the parts bring: "/w/" and "/x" give "/w/x".
    // An empty part adds none, and the root keeps its own.
    const struct {
        QString a, b, joined;
    } cases[] = {
        {"/w", "my friends", "/w/my friends"},
        {"/w/", "/x", "/w/x"},
        {"", "x", "x"},
        {"/w", "", "/w"},
        {"/", "x", "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.joined);
    EXPECT_EQ(JoinPath("/w", "a", "b"), "/w/a/b");
    EXPECT_EQ(FromWindowsPath("skins\\active\\skin.inf"), "skins/active/skin.inf");
}

TEST(Folders, ForceFoldersMakesEveryLevelAndIgnoresFailures)
{
    SuiteDirs dirs;
    const QString deep = dirs.windowsDir() + "/my friends/ann/mail";
    ForceFolders(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A file in the way: nothing is made below it and nothing is thrown.
    SuiteDirs::writeFile(dirs.windowsFile("blocker"), "x");
    ForceFolders(dirs.windowsFile("blocker/below"));
    EXPECT_FALSE(QFileInfo::exists(dirs.windowsFile("blocker/below")));
    // Backslashes count as separators here too, so bob becomes a folder inside my friends and not
    // one long name.
    ForceFolders(dirs.windowsDir() + "\\my friends\\bob");
    EXPECT_TRUE(QFileInfo(dirs.windowsDir() + "/my friends/bob").isDir());
}

TEST(Folders, FindIgnoringCase)
{
    SuiteDirs dirs;
    // Both folder levels and the file name differ in case from what is asked, so matching the last
    // part alone would not find it.
    SuiteDirs::writeFile(dirs.programFile("Skins/Active/Skin.INF"), "x");
    SuiteDirs::writeFile(dirs.programFile("Response.txt"), "r");
    EXPECT_EQ(FindIgnoringCase(dirs.programFile("skins/active/skin.inf")),
              dirs.programFile("Skins/Active/Skin.INF"));
    EXPECT_EQ(FindIgnoringCase(dirs.programFile("response.txt")), dirs.programFile("Response.txt"));
    // Missing: the path as asked for.
    EXPECT_EQ(FindIgnoringCase(dirs.programFile("skins/none.inf")), dirs.programFile("skins/none.inf"));
    // An exact match wins over another spelling.
    SuiteDirs::writeFile(dirs.programFile("response.txt"), "exact");
    EXPECT_EQ(FindIgnoringCase(dirs.programFile("response.txt")), dirs.programFile("response.txt"));
}
