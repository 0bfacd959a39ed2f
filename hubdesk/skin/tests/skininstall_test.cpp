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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>


using namespace hubdesk;

namespace {

using skintest::RealRename;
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
    // What lies in the skins folder besides the active skin and the package.
    QStringList Beside() const
    {
        QStringList names = QDir(root.filePath("skins")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeOne("active");
        names.removeOne("new.skn");
        return names;
    }
    // A package of a file the active skin has and one it has not; returns the skin it makes.
    QMap<QString, QByteArray> WriteTwoFilePackage()
    {
        WriteZip(package(), {{"skin.inf", "new"}, {"face.bmp", "new face"}});
        QMap<QString, QByteArray> installed = Snapshot(active());
        installed["skin.inf"] = "new";
        installed["face.bmp"] = "new face";
        return installed;
    }
    // The active skin is as expected and nothing is left beside it; then it is made anew.
    void ExpectOnlyTheSkinThenStartOver(const QMap<QString, QByteArray>& expected)
    {
        EXPECT_EQ(Snapshot(active()), expected);
        EXPECT_EQ(Beside(), QStringList());
        QDir(active()).removeRecursively();
        SetUp();
    }
};

// While alive, the install's file-system calls go through seam.
class SeamInPlace {
public:
    explicit SeamInPlace(SkinInstallSeam seam) : m_previous(SetSkinInstallSeam(std::move(seam))) {}
    ~SeamInPlace() { SetSkinInstallSeam(m_previous); }

private:
    SkinInstallSeam m_previous;
};

// A file system without the one-step exchange, as some are.
int NoExchange(const QString&, const QString&)
{
    return EINVAL;
}

// Runs an install in a child process that ends abruptly (as if killed) at the rename where
// killAt says so; true when it got there.
bool InstallKilledAt(const QString& package, const QString& folder, SkinInstallSeam seam,
                     const std::function<bool(const QString& from, const QString& to)>& killAt)
{
    constexpr int Killed = 77;
    const pid_t child = ::fork();
    if (child == 0) {
        seam.rename = [killAt](const QString& from, const QString& to) {
            if (killAt(from, to))
                ::_exit(Killed);
            return RealRename(from, to);
        };
        SetSkinInstallSeam(seam);
        ExtractSkinPackage(package, folder);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == Killed;
}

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

TEST_F(SkinInstall, APackageWhoseEveryEntryIsSkippedInstallsNothingAndSaysSo)
{
    const QMap<QString, QByteArray> before = Snapshot(active());
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> entries;
    } cases[] = {
        {"only entries that would leave the folder", {{"../skin.inf", "x"}, {"C:\\main.bmp", "y"}, {"/tmp/a", "z"}}},
        {"only folders", {{"extra/", ""}, {"more/", ""}}},
        {"no entries at all", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        skintest::WriteFile(package(), skintest::StoredZip(c.entries));
        QString error;
        EXPECT_FALSE(ExtractSkinPackage(package(), active(), &error));
        EXPECT_TRUE(error.contains("nothing was installed")) << error.toStdString();
        EXPECT_EQ(Snapshot(active()), before);
        EXPECT_EQ(Beside(), QStringList());
    }
}

// An install looks a name up without listing its folder each time: the folders listed are as
// many for a package of 1,000 entries as for one of ten.
TEST_F(SkinInstall, FoldersAreListedOncePerInstallWhateverTheNumberOfEntries)
{
    skintest::WriteFile(active() + "/Extra/old.txt", "old");
    skintest::WriteFile(active() + "/new/old.txt", "old");
    int listed = 0;
    const SeamInPlace seam({{}, {}, [&](const QString&) { ++listed; }});
    // count one-byte files, spread over the folder, a folder it has in another case and one it
    // has in this case.
    const auto listingsToInstall = [&](int count, const QByteArray& prefix) {
        std::vector<std::pair<QByteArray, QByteArray>> files;
        for (int i = 0; i < count; ++i) {
            const QByteArray folder = i % 3 == 0 ? "" : i % 3 == 1 ? "extra/" : "new/";
            files.emplace_back(folder + prefix + QByteArray::number(i), "x");
        }
        skintest::WriteFile(package(), skintest::StoredZip(files));
        listed = 0;
        QString error;
        EXPECT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
        return listed;
    };
    const int few = listingsToInstall(10, "a");
    const int many = listingsToInstall(int(MaxSkinPackageEntries), "b");
    EXPECT_EQ(many, few);
    // The skins folder, and each of the three folders in the old tree and in the new one.
    EXPECT_LE(many, 1 + 3 + 3);
    EXPECT_EQ(QDir(active()).entryList(QDir::Files).size(), 3 + 4 + 334);
    EXPECT_EQ(QDir(active() + "/Extra").entryList(QDir::Files).size(), 1 + 3 + 333);
    EXPECT_EQ(Read(active() + "/Extra/b997"), "x");
    EXPECT_EQ(Read(active() + "/new/b998"), "x");
    EXPECT_EQ(Read(active() + "/new/old.txt"), "old");
}

// Where the file system cannot exchange two folders in one step, the new skin goes in by two
// renames. Whichever step fails, the active skin is whole afterwards, or kept beside the
// folder for the next start to put back.
TEST_F(SkinInstall, WithoutTheOneStepExchangeTheActiveSkinIsNeverLost)
{
    const QMap<QString, QByteArray> before = Snapshot(active());
    const QMap<QString, QByteArray> installed = WriteTwoFilePackage();
    // The three renames of the swap: the active tree aside, the new one in, the old one back.
    enum Step { None = 0, Aside = 1, In = 2, Back = 4 };
    const auto stepOf = [&](const QString& from, const QString& to) {
        if (from == active())
            return Aside;
        if (to == active())
            return from.endsWith("/old") ? Back : In;
        return None;
    };
    const struct {
        const char* name;
        int exchangeError;
        int failing;
        bool installs;
    } cases[] = {
        {"every rename works", EINVAL, None, true},
        {"no exchange on this system either", ENOSYS, None, true},
        {"the exchange fails otherwise", EACCES, None, false},
        {"the active tree cannot go aside", EINVAL, Aside, false},
        {"the new tree cannot go in", EINVAL, In, false},
        {"the new tree cannot go in, nor the old one back", EINVAL, In | Back, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const SeamInPlace seam({[&](const QString&, const QString&) { return c.exchangeError; },
                                    [&](const QString& from, const QString& to) {
                                        return (c.failing & stepOf(from, to)) ? EACCES : RealRename(from, to);
                                    },
                                    {}});
            QString error;
            EXPECT_EQ(ExtractSkinPackage(package(), active(), &error), c.installs) << error.toStdString();
        }
        // A start after the install (the file system as it is now).
        EXPECT_TRUE(RecoverSkinInstalls(active()));
        ExpectOnlyTheSkinThenStartOver(c.installs ? installed : before);
    }
}

// A kill between the two renames leaves no active folder, its skin set aside in the staging
// folder; a kill while unpacking leaves the staging folder. The next start, or the next
// install, puts the skin back and removes the rest.
TEST_F(SkinInstall, WhatAKilledInstallLeftIsRemovedAndItsSkinPutBack)
{
    const QMap<QString, QByteArray> before = Snapshot(active());
    const QMap<QString, QByteArray> installed = WriteTwoFilePackage();
    const auto betweenTheRenames = [&](const QString& from, const QString& to) {
        return to == active() && from.endsWith("/skin");
    };
    const auto whileUnpacking = [](const QString&, const QString& to) { return to.endsWith("/face.bmp"); };
    const struct {
        const char* name;
        std::function<bool(const QString&, const QString&)> killAt;
        bool thenInstall;
    } cases[] = {
        {"between the renames, then a start", betweenTheRenames, false},
        {"between the renames, then an install", betweenTheRenames, true},
        {"while unpacking, then a start", whileUnpacking, false},
        {"while unpacking, then an install", whileUnpacking, true},
    };
    // libzip is loaded before the fork, not in the child.
    ASSERT_TRUE(ExtractSkinPackage(package(), root.filePath("warm/active")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InstallKilledAt(package(), active(), {NoExchange, {}, {}}, c.killAt));
        ASSERT_EQ(Beside().size(), 1);
        if (c.thenInstall) {
            QString error;
            EXPECT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
        } else {
            EXPECT_TRUE(RecoverSkinInstalls(active()));
        }
        ExpectOnlyTheSkinThenStartOver(c.thenInstall ? installed : before);
    }
}

// Only what an install makes is removed beside the skin folder.
TEST_F(SkinInstall, AStartLeavesWhatNoInstallMade)
{
    const QString skins = root.filePath("skins/");
    skintest::WriteFile(skins + ".skin-install-Ab12Cd/skin/main.bmp", "half");
    skintest::WriteFile(skins + ".skin-install-Ab12Cd/entry", "part");
    skintest::WriteFile(skins + ".skin-install-mine/notes.txt", "mine");
    skintest::WriteFile(skins + ".skin-install-Zz99Yy", "a file");
    skintest::WriteFile(skins + "blue.skn", "zip");
    EXPECT_TRUE(RecoverSkinInstalls(active()));
    EXPECT_EQ(Beside(), QStringList({".skin-install-mine", ".skin-install-Zz99Yy", "blue.skn"}));
    EXPECT_EQ(ActiveFiles(), QStringList({"Main.BMP", "readme.txt", "skin.inf"}));
}

namespace {

// One end of a pipe between the test and a child process.
bool WriteByte(int fd)
{
    const char byte = 1;
    return ::write(fd, &byte, 1) == 1;
}

bool ReadByte(int fd)
{
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

} // namespace

// Another process's start or install comes while an install is under way (two clients of one
// program folder): the live install's staging folder is left alone, a dead one's goes, and the
// live install ends whole.
TEST_F(SkinInstall, AStartOrInstallElsewhereLeavesAnInstallUnderWayAlone)
{
    skintest::ZipEntries files;
    QMap<QString, QByteArray> installed = Snapshot(active());
    for (int i = 0; i < 40; ++i) {
        const QByteArray name = "f" + QByteArray::number(i) + ".bmp";
        files.emplace_back(name, "face " + name);
        installed.insert(QString::fromLatin1(name), "face " + name);
    }
    WriteZip(package(), files);
    const QString other = root.filePath("other.skn");
    WriteZip(other, {{"other.bmp", "other"}});
    // libzip is loaded before the fork, not in the child.
    ASSERT_TRUE(ExtractSkinPackage(other, root.filePath("warm/active")));

    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"a start", [&] { EXPECT_TRUE(RecoverSkinInstalls(active())); }},
        {"an install", [&] {
             QString error;
             EXPECT_TRUE(ExtractSkinPackage(other, active(), &error)) << error.toStdString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reached[2];
        int resume[2];
        ASSERT_EQ(::pipe(reached), 0);
        ASSERT_EQ(::pipe(resume), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reached[0]);
            ::close(resume[1]);
            // Halfway through unpacking, the child waits for the test to go on.
            SetSkinInstallSeam({{}, [&](const QString& from, const QString& to) {
                                    if (to.endsWith("/f20.bmp") && !(WriteByte(reached[1]) && ReadByte(resume[0])))
                                        ::_exit(3);
                                    return RealRename(from, to);
                                },
                                {}});
            ::_exit(ExtractSkinPackage(package(), active()) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        ::close(reached[1]);
        ::close(resume[0]);
        ASSERT_TRUE(ReadByte(reached[0]));
        const QStringList live = Beside();
        ASSERT_EQ(live.size(), 1);
        const QString staging = live.at(0);
        // A dead install's folder beside it, as a killed one leaves it (no process holds it).
        skintest::WriteFile(root.filePath("skins/.skin-install-Dead01/skin/main.bmp"), "half");

        c.meanwhile();
        // The live one is there, whole so far; the dead one is gone.
        EXPECT_EQ(Beside(), QStringList{staging});
        EXPECT_EQ(Read(root.filePath("skins/" + staging + "/skin/f19.bmp")), "face f19.bmp");

        EXPECT_TRUE(WriteByte(resume[1]));
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(reached[0]);
        ::close(resume[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The child's tree was made from the skin before the other install, and comes last.
        ExpectOnlyTheSkinThenStartOver(installed);
    }
}

// A skin that a killed install set aside comes back under its folder's own name, although it
// is looked up (and asked for) in lower case.
TEST_F(SkinInstall, ASkinPutBackKeepsItsFoldersOwnName)
{
    const QMap<QString, QByteArray> installed = WriteTwoFilePackage();
    const QMap<QString, QByteArray> before = Snapshot(active());
    const auto betweenTheRenames = [&](const QString& from, const QString& to) {
        return from.endsWith("/skin") && !to.contains(".skin-install-");
    };
    // libzip is loaded before the fork, not in the child.
    ASSERT_TRUE(ExtractSkinPackage(package(), root.filePath("warm/active")));
    const struct {
        const char* spelling;
        bool thenInstall;
    } cases[] = {{"Active", false}, {"ACTIVE", false}, {"Active", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spelling) + (c.thenInstall ? ", then an install" : ", then a start"));
        const QString spelled = root.filePath(QStringLiteral("skins/") + c.spelling);
        ASSERT_TRUE(QDir().rename(active(), spelled));
        ASSERT_TRUE(InstallKilledAt(package(), spelled, {NoExchange, {}, {}}, betweenTheRenames));
        ASSERT_FALSE(QFileInfo::exists(spelled));
        if (c.thenInstall) {
            QString error;
            EXPECT_TRUE(ExtractSkinPackage(package(), active(), &error)) << error.toStdString();
        } else {
            EXPECT_TRUE(RecoverSkinInstalls(active()));
        }
        EXPECT_EQ(Beside(), QStringList{c.spelling});
        EXPECT_EQ(Snapshot(spelled), c.thenInstall ? installed : before);
        ASSERT_TRUE(QDir().rename(spelled, active()));
        ExpectOnlyTheSkinThenStartOver(c.thenInstall ? installed : before);
    }
}

// The old tree goes with the staging folder once the new one is in place. A read-only folder
// of the skin holding links to a file and a folder elsewhere: the install removes the links as
// links and changes nothing they point at. Run by an unprivileged user (the test's own, or one
// it becomes when it runs as root, for whom modes refuse nothing).
TEST_F(SkinInstall, RemovingTheOldTreeChangesNothingItsLinksPointAt)
{
    const QString outside = root.filePath("outside");
    skintest::WriteFile(outside + "/logo.bmp", "logo");
    skintest::WriteFile(outside + "/folder/inner.bmp", "inner");
    skintest::WriteFile(active() + "/parts/plain.bmp", "plain");
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/logo.bmp").constData(),
                        QFile::encodeName(active() + "/parts/logo.bmp").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/folder").constData(),
                        QFile::encodeName(active() + "/parts/folder").constData()), 0);
    WriteZip(package(), {{"skin.inf", "new"}});
    // libzip is loaded before the fork, not in the child.
    ASSERT_TRUE(ExtractSkinPackage(package(), root.filePath("warm/active")));
    constexpr uid_t Nobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(std::system(QByteArray("chown -hR 65534:65534 " + QFile::encodeName(root.path())).constData()), 0);
    }
    for (const char* path : {"outside/logo.bmp", "outside/folder/inner.bmp", "outside/folder", "outside", "skins/active/parts"})
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(path)).constData(), QByteArrayView(path).endsWith(".bmp") ? 0444 : 0555), 0);
    const auto stat = [](const QString& path) {
        struct stat st{};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return std::make_tuple(st.st_mode, st.st_uid, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    const QStringList watched = {outside + "/logo.bmp", outside + "/folder", outside + "/folder/inner.bmp", outside};
    QList<decltype(stat(QString()))> before;
    for (const QString& path : watched)
        before << stat(path);

    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        ::_exit(ExtractSkinPackage(package(), active()) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    for (int i = 0; i < watched.size(); ++i)
        EXPECT_EQ(stat(watched[i]), before[i]) << watched[i].toStdString();
    EXPECT_EQ(Read(outside + "/logo.bmp"), "logo");
    EXPECT_EQ(Read(active() + "/skin.inf"), "new");
    EXPECT_EQ(Read(active() + "/parts/logo.bmp"), "logo");
    EXPECT_EQ(Beside(), QStringList());
    ::chmod(QFile::encodeName(outside).constData(), 0755);
    ::chmod(QFile::encodeName(outside + "/folder").constData(), 0755);
}
