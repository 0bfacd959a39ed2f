// Installing a skin package: files land in the active skin folder, replacing their namesakes
// whatever their case; an entry that would write outside the folder is skipped, and a package
// that cannot be installed whole leaves the active skin as it was.
#include "skininstall.h"
#include "skinfixtures.h"
#include "storedzip.h"

#include "printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace hubdesk;

namespace {

using skintest::WriteZip;

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below folder, with the files' contents.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all.insert(QDir(folder).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<folder>") : Read(path));
    }
    return all;
}

class SkinInstall : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString active() const { return root.filePath("skins/active"); }
    QString package() const { return root.filePath("skins/new.skn"); }

    void SetUp() override
    {
        skintest::WriteFile(active() + "/skin.inf", "[Header]\r\nSkinName=old\r\n");
        skintest::WriteFile(active() + "/Main.BMP", "old face");
        skintest::WriteFile(active() + "/readme.txt", "kept");
    }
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
    const QString fresh = root.filePath("other/skins/active");
    ASSERT_TRUE(ExtractSkinPackage(package(), fresh));
    EXPECT_EQ(Read(fresh + "/skin.inf"), "x");
}

TEST_F(SkinInstall, AnEntryThatWouldWriteOutsideTheFolderIsSkippedAndTheRestInstalled)
{
    const QByteArray escapes[] = {"../evil.txt", "sub/../../evil.txt", "..\\evil.txt",
                                  "/tmp/orvik-evil.txt", "C:\\evil.txt", "c:evil.txt"};
    for (const QByteArray& name : escapes) {
        SCOPED_TRACE(name.constData());
        WriteZip(package(), {{"skin.inf", "[Header]\r\nSkinName=new\r\n"}, {name, "evil"}, {"face.bmp", name}});
        QString error;
        EXPECT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
        EXPECT_EQ(Read(active() + "/skin.inf"), "[Header]\r\nSkinName=new\r\n");
        EXPECT_EQ(Read(active() + "/face.bmp"), name);
        EXPECT_FALSE(QFileInfo::exists(root.filePath("skins/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("evil.txt")));
        EXPECT_FALSE(QFileInfo::exists("/tmp/orvik-evil.txt"));
        EXPECT_FALSE(QFileInfo::exists(active() + "/evil.txt"));
    }
    EXPECT_EQ(ActiveFiles(), QStringList({"Main.BMP", "face.bmp", "readme.txt", "skin.inf"}));
}

TEST_F(SkinInstall, OfEntriesOfOneNameTheLastCountsWhateverTheirCase)
{
    const QByteArray zip = skintest::StoredZip({{"main.bmp", "first"},
                                                {"skin.inf", "new"},
                                                {"Extra/one.txt", "1"},
                                                {"main.bmp", "second"},
                                                {"extra/TWO.txt", "2"},
                                                {"MAIN.bmp", "third"}});
    skintest::WriteFile(package(), zip);
    QString error;
    ASSERT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
    EXPECT_EQ(Snapshot(active()), (QMap<QString, QByteArray>{{"MAIN.bmp", "third"},
                                                             {"skin.inf", "new"},
                                                             {"readme.txt", "kept"},
                                                             {"Extra", "<folder>"},
                                                             {"Extra/one.txt", "1"},
                                                             {"Extra/TWO.txt", "2"}}));
}

TEST_F(SkinInstall, APackageThatCannotBeInstalledWholeLeavesTheActiveSkinWhole)
{
    // In the way of the package's files: a folder named like a file, a file named like a folder.
    QDir().mkpath(active() + "/Face.bmp");
    skintest::WriteFile(active() + "/Face.bmp/inner.txt", "inner");
    skintest::WriteFile(active() + "/parts", "a file");
    const QMap<QString, QByteArray> before = Snapshot(active());
    const QByteArray big(40 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> entries;
    } cases[] = {
        {"a folder where a file goes", {{"skin.inf", "new"}, {"main.bmp", "new face"}, {"face.bmp", "x"}}},
        {"a file where a folder goes", {{"skin.inf", "new"}, {"main.bmp", "new face"}, {"Parts/a.bmp", "x"}}},
        {"a file and a folder of one name", {{"skin.inf", "new"}, {"main.bmp", "new face"}, {"x", "1"}, {"X/y", "2"}}},
        {"more than the bound unpacked in all", {{"skin.inf", "new"}, {"main.bmp", big}, {"other.bmp", big}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (QByteArrayView(c.name).startsWith("more")) {
            // Compressed, the way a small download would carry it.
            skintest::ZipEntries entries;
            for (const auto& e : c.entries)
                entries.emplace_back(e.first, e.second);
            WriteZip(package(), entries);
            ASSERT_LT(QFileInfo(package()).size(), MaxSkinPackageBytes / 8);
        } else {
            skintest::WriteFile(package(), skintest::StoredZip(c.entries));
        }
        QString error;
        EXPECT_FALSE(ExtractSkinPackage(package(), active(), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Snapshot(active()), before);
        EXPECT_EQ(QDir(root.filePath("skins")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"active", "new.skn"}));
    }
}

TEST_F(SkinInstall, WhatIsNoPackageChangesNothing)
{
    QString error;
    EXPECT_FALSE(ExtractSkinPackage(root.filePath("skins/missing.skn"), active(), &error));
    EXPECT_FALSE(error.isEmpty());
    skintest::WriteFile(package(), "this is not a zip file");
    EXPECT_FALSE(ExtractSkinPackage(package(), active()));
    EXPECT_EQ(ActiveFiles(), QStringList({"Main.BMP", "readme.txt", "skin.inf"}));
}

TEST_F(SkinInstall, TheShippedDefaultPackageBringsBackTheShippedSkin)
{
    const QString assets = QStringLiteral(ORVIK_SKIN_ASSETS);
    const QString fresh = root.filePath("other/active");
    ASSERT_TRUE(ExtractSkinPackage(assets + "/default16color.skn", fresh));
    ASSERT_TRUE(ExtractSkinPackage(assets + "/default.skn", fresh));
    EXPECT_EQ(Snapshot(fresh), Snapshot(assets + "/active"));
}

TEST_F(SkinInstall, TheCommittedSixteenColourPackageInstalls)
{
    ASSERT_TRUE(ExtractSkinPackage(QStringLiteral(ORVIK_SKIN_ASSETS) + "/default16color.skn", active()));
    EXPECT_EQ(ActiveFiles(), QStringList({"main.bmp", "main_click.bmp", "main_disabled.bmp", "readme.txt",
                                          "skin.inf"}));
    EXPECT_TRUE(Read(active() + "/skin.inf").contains("SkinName=default16color"));
}
