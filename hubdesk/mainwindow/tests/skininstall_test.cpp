// Installing a skin package: files land in the active skin folder, replacing their namesakes
// whatever their case, and a package that would write outside the folder changes nothing.
#include "skininstall.h"
#include "skinfixtures.h"

#include "printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace hubdesk;

namespace {

using skintest::WriteZip;

// A missing or unreadable file reads as empty, so a comparison with a non-empty text also proves
// that the file is there.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own temporary root, with the package lying beside the active folder in skins,
// where leftovers of an unpacking would show.
class SkinInstall : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString active() const { return root.filePath("skins/active"); }
    QString package() const { return root.filePath("skins/new.skn"); }

    void SetUp() override
    {
        // The three files stand for three cases: skin.inf has a namesake in the package, Main.BMP
        // differs from main.bmp only in case, and readme.txt is in no package written by these
        // tests.
        skintest::WriteFile(active() + "/skin.inf", "[Header]\r\nSkinName=old\r\n");
        skintest::WriteFile(active() + "/Main.BMP", "old face");
        skintest::WriteFile(active() + "/readme.txt", "kept");
    }
    // Lists only the files directly in the folder, sorted by name, so a subfolder such as extra
    // does not appear.
    QStringList ActiveFiles() const
    {
        return QDir(active()).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(SkinInstall, FilesReplaceTheirNamesakesWhateverTheirCase)
{
    WriteZip(package(), {{"skin.inf", "[Header]\r\nSkinName=new\r\n"},
                         {"main.bmp", "new face"},
                         {"extra/", ""},
                         {"extra/note.txt", "note"}});
    QString error;
    ASSERT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
    // Main.BMP must be gone: on a case-sensitive file system a plain write would leave it beside
    // main.bmp.
    EXPECT_EQ(ActiveFiles(), QStringList({"main.bmp", "readme.txt", "skin.inf"}));
    EXPECT_EQ(Read(active() + "/main.bmp"), "new face");
    EXPECT_EQ(Read(active() + "/skin.inf"), "[Header]\r\nSkinName=new\r\n");
    EXPECT_EQ(Read(active() + "/readme.txt"), "kept");
    EXPECT_EQ(Read(active() + "/extra/note.txt"), "note");
    // Nothing of the unpacking is left beside the folder.
    EXPECT_EQ(QDir(root.filePath("skins")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"active", "new.skn"}));
}

TEST_F(SkinInstall, AMissingFolderIsMade)
{
    WriteZip(package(), {{"skin.inf", "x"}});
    // Neither other nor the folders below it exist yet, and the call also shows that the error
    // argument can be left out.
    const QString fresh = root.filePath("other/skins/active");
    ASSERT_TRUE(ExtractSkinPackage(package(), fresh));
    EXPECT_EQ(Read(fresh + "/skin.inf"), "x");
}

TEST_F(SkinInstall, APackageThatWouldWriteOutsideTheFolderChangesNothing)
{
    // The names climb directly, climb after first going down (sub/../../evil.txt ends one level
    // above the folder), use backslashes, start at the root, or carry a drive letter with or
    // without a separator.
    const QByteArray escapes[] = {"../evil.txt", "sub/../../evil.txt", "..\\evil.txt",
                                  "/tmp/orvik-evil.txt", "C:\\evil.txt", "c:evil.txt"};
    for (const QByteArray& name : escapes) {
        // The good entry comes first: it must not be installed either.
        WriteZip(package(), {{"skin.inf", "[Header]\r\nSkinName=new\r\n"}, {name, "evil"}});
        QString error;
        EXPECT_FALSE(ExtractSkinPackage(package(), active(), &error)) << name.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Read(active() + "/skin.inf"), "[Header]\r\nSkinName=old\r\n") << name.constData();
        // From skins/active one parent step lands in skins/evil.txt, and two would land in
        // evil.txt at the root.
        EXPECT_FALSE(QFileInfo::exists(root.filePath("skins/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("evil.txt")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/orvik-evil.txt"));
    }
    EXPECT_EQ(ActiveFiles(), QStringList({"Main.BMP", "readme.txt", "skin.inf"}));
}

TEST_F(SkinInstall, WhatIsNoPackageChangesNothing)
{
    QString error;
    EXPECT_FALSE(ExtractSkinPackage(root.filePath("skins/missing.skn"), active(), &error));
    EXPECT_FALSE(error.isEmpty());
    // A file that exists but is no archive must fail just as a missing one does.
    skintest::WriteFile(package(), "this is not a zip file");
    EXPECT_FALSE(ExtractSkinPackage(package(), active()));
    EXPECT_EQ(ActiveFiles(), QStringList({"Main.BMP", "readme.txt", "skin.inf"}));
}

TEST_F(SkinInstall, TheCommittedSixteenColourPackageInstalls)
{
    ASSERT_TRUE(ExtractSkinPackage(QStringLiteral(ORVIK_SKIN_ASSETS) + "/default16color.skn", active()));
    EXPECT_EQ(ActiveFiles(), QStringList({"main.bmp", "main_click.bmp", "main_disabled.bmp", "readme.txt",
                                          "skin.inf"}));
    EXPECT_TRUE(Read(active() + "/skin.inf").contains("SkinName=default16color"));
}
