#include "atomicfile.h"
#include "inifile.h"
#include "killedsave.h"
#include "mailinf.h"
#include "printers.h"
#include "suitedirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik;

namespace {

// Runs write in a child process that is killed right before its rename, as a kill at that
// moment leaves the files.
void KilledBeforeRename(const std::function<void()>& write)
{
    ASSERT_EQ(testsupport::KillBeforeRename(write).toStdString(), "");
}

QStringList Entries(const QString& folder)
{
    return testsupport::FolderEntries(folder);
}

mode_t Mode(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// A kill between the temporary's making and its rename leaves the temporary beside the file,
// holding the whole new record; the next write of that file removes it, also one that finds
// the value already there.
TEST(AtomicFile, WhatAKilledWriteLeftIsRemovedAtTheNextWrite)
{
    for (const char* next : {"newer", "old"}) {
        SCOPED_TRACE(next);
        SuiteDirs dirs;
        const QString path = dirs.windowsFile("card.kdn");
        SuiteDirs::writeFile(path, "[General]\r\nName=old\r\n");
        const QStringList before = Entries(dirs.windowsDir());

        KilledBeforeRename([&] { IniFile(path).writeString("General", "Name", "new"); });
        EXPECT_EQ(SuiteDirs::readFile(path), "[General]\r\nName=old\r\n");
        const QStringList killed = Entries(dirs.windowsDir());
        ASSERT_EQ(killed.size(), before.size() + 1) << "the kill left no temporary: the test shows nothing";

        ASSERT_TRUE(IniFile(path).writeString("General", "Name", next));
        EXPECT_EQ(SuiteDirs::readFile(path), "[General]\r\nName=" + QByteArray(next) + "\r\n");
        EXPECT_EQ(Entries(dirs.windowsDir()).join(' ').toStdString(), before.join(' ').toStdString());
    }
}

// The first write of a file is as whole as any other: a kill leaves no file, not an empty one.
TEST(AtomicFile, AKilledFirstWriteLeavesNoFile)
{
    SuiteDirs dirs;
    const QString path = MailAccountFile("ann");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    KilledBeforeRename([&] { MailInf(path).WriteKey("Home", "POP", "pop.test"); });
    EXPECT_FALSE(QFileInfo::exists(path)) << "size " << QFileInfo(path).size();
    // The next write makes it whole, owner-only, and leaves nothing beside it.
    ASSERT_TRUE(MailInf(path).WriteKey("Home", "POP", "pop.test"));
    EXPECT_EQ(MailInf(path).Read("Home").Pop, "pop.test");
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Entries(QFileInfo(path).absolutePath()).join(' ').toStdString(), "mail.inf");
}

// A name of exactly so many bytes in the file system's encoding: the stem repeated, cut back to
// whole characters, then filled up with ASCII.
QString NameOfBytes(const QString& stem, int bytes)
{
    QString name;
    while (QFile::encodeName(name + stem).size() <= bytes)
        name += stem;
    for (const QChar c : stem) {
        if (QFile::encodeName(name + c).size() > bytes)
            break;
        name += c;
    }
    while (QFile::encodeName(name).size() < bytes)
        name += u'x';
    return name;
}

// Every name the file system takes can be saved under: the temporary beside the file stays
// within the name limit however long the file's name is, and what a killed write of it leaves
// is still known as its leftover (and only as its own).
TEST(AtomicFile, NamesUpToTheFileSystemsLimitSave)
{
    SuiteDirs dirs;
    const QString folder = dirs.windowsFile("long");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Stem {
        const char* what;
        QString text;
    };
    const Stem stems[] = {
        {"ASCII", "Card"},
        {"two-byte letters", QString::fromUtf8("Zoë Ångström ")},
        {"three-byte signs", QString::fromUtf8("€‰™")},
        {"four-byte characters", QString::fromUtf8("ð")},
    };
    QString temporary;
    BeforeAtomicRenameForTests = [&](const QString& path) { temporary = path; };
    const std::unique_ptr<void, void (*)(void*)> unhook(&temporary, [](void*) { BeforeAtomicRenameForTests = nullptr; });
    for (const Stem& stem : stems) {
        for (int bytes = 240; bytes <= 255; ++bytes) {
            const QString name = NameOfBytes(stem.text, bytes);
            SCOPED_TRACE(std::string(stem.what) + ", " + std::to_string(bytes) + " bytes");
            ASSERT_EQ(QFile::encodeName(name).size(), bytes);
            const QString path = folder + '/' + name;
            QString error;
            ASSERT_TRUE(WriteFileAtomically(path, "first", FileAccess::Shared, &error)) << error.toStdString();
            EXPECT_LE(QFile::encodeName(QFileInfo(temporary).fileName()).size(), 255);
            ASSERT_TRUE(WriteFileAtomically(path, "second", FileAccess::Shared, &error)) << error.toStdString();
            EXPECT_EQ(SuiteDirs::readFile(path), "second");
            EXPECT_EQ(Entries(folder), QStringList{name});
            ASSERT_TRUE(QFile::remove(path));
        }
    }

    // A killed write of a long name leaves its temporary; a write of another long name that
    // begins alike leaves it, the next write of its own file removes it.
    const QString one = NameOfBytes("Same beginning ", 250);
    QString other = one;
    other[other.size() - 1] = u'y';
    for (const QString& name : {one, other})
        ASSERT_TRUE(WriteFileAtomically(folder + '/' + name, "old"));
    BeforeAtomicRenameForTests = nullptr;
    KilledBeforeRename([&] { WriteFileAtomically(folder + '/' + one, "new"); });
    EXPECT_EQ(Entries(folder).size(), 3);
    ASSERT_TRUE(WriteFileAtomically(folder + '/' + other, "newer"));
    EXPECT_EQ(Entries(folder).size(), 3) << "another file's write took the leftover";
    ASSERT_TRUE(WriteFileAtomically(folder + '/' + one, "newer"));
    QStringList both = {one, other};
    both.sort();
    EXPECT_EQ(Entries(folder), both);
}

// Only what is provably a leftover of this file's writes goes; files that merely look alike,
// and the temporary of a writer still at work, stay.
TEST(AtomicFile, OnlyProvableLeftoversAreRemoved)
{
    SuiteDirs dirs;
    const QString folder = dirs.windowsFile("accounts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/mail.inf";
    SuiteDirs::writeFile(path, "[a]\r\nb=c\r\n");
    const auto at = [&](const char* name) { return folder + '/' + name; };

    SuiteDirs::writeFile(at(".mail.inf.Zz99Yy.saving"), "a leftover"); // goes
    const QStringList kept = {
        "mail.inf.Ab12Cd",          // another program's copy
        ".mail.inf.Ab12C.saving",   // not the form: five letters
        ".mail.inf.Ab-2Cd.saving",  // not the form: a sign
        ".other.inf.Ab12Cd.saving", // another file's
        ".mail.inf.Dir1Cd.saving",  // a folder
        ".mail.inf.Lnk1Cd.saving",  // a link
        ".mail.inf.Two1Cd.saving",  // a second name of a file
        ".mail.inf.Busy1C.saving",  // a writer at work holds it
        "target",                   // what the link and the second name lead to
    };
    for (const char* name : {"mail.inf.Ab12Cd", ".mail.inf.Ab12C.saving", ".mail.inf.Ab-2Cd.saving",
                             ".other.inf.Ab12Cd.saving", ".mail.inf.Busy1C.saving", "target"})
        SuiteDirs::writeFile(at(name), name);
    ASSERT_TRUE(QDir().mkdir(at(".mail.inf.Dir1Cd.saving")));
    ASSERT_TRUE(QFile::link(at("target"), at(".mail.inf.Lnk1Cd.saving")));
    ASSERT_EQ(::link(QFile::encodeName(at("target")).constData(), QFile::encodeName(at(".mail.inf.Two1Cd.saving")).constData()), 0);
    const int busy = ::open(QFile::encodeName(at(".mail.inf.Busy1C.saving")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    bool othersOwn = false;
    if (::getuid() == 0) {
        SuiteDirs::writeFile(at(".mail.inf.Usr1Cd.saving"), "another user's");
        othersOwn = ::chown(QFile::encodeName(at(".mail.inf.Usr1Cd.saving")).constData(), 65534, 65534) == 0;
    }

    ASSERT_TRUE(IniFile(path).writeString("a", "b", "d"));
    QStringList expected = kept;
    expected << "mail.inf";
    if (othersOwn)
        expected << ".mail.inf.Usr1Cd.saving";
    expected.sort();
    QStringList left = Entries(folder);
    left.sort();
    EXPECT_EQ(left.join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_EQ(SuiteDirs::readFile(at("target")), "target");
    ::close(busy);
}

// A replaced file keeps its mode and stays where a link leads; an owner-only write is owner-only
// whatever the file was.
TEST(AtomicFile, ModesAndLinksAreKept)
{
    SuiteDirs dirs;
    const mode_t oldMask = ::umask(022);
    const QString files = dirs.windowsFile("modes");
    ASSERT_TRUE(QDir().mkpath(files));
    const QString plain = files + "/plain.ini";
    ASSERT_TRUE(WriteFileAtomically(plain, "new"));
    EXPECT_EQ(Mode(plain), 0644u);
    ::chmod(QFile::encodeName(plain).constData(), 0640);
    ASSERT_TRUE(WriteFileAtomically(plain, "again"));
    EXPECT_EQ(Mode(plain), 0640u);
    ASSERT_TRUE(WriteFileAtomically(plain, "secret", FileAccess::OwnerOnly));
    EXPECT_EQ(Mode(plain), 0600u);

    const QString link = files + "/link.ini";
    ASSERT_TRUE(QFile::link(plain, link));
    ASSERT_TRUE(WriteFileAtomically(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(SuiteDirs::readFile(plain), "through the link");

    // A file its owner made read-only is not replaced, by root neither.
    ::chmod(QFile::encodeName(plain).constData(), 0400);
    EXPECT_FALSE(WriteFileAtomically(plain, "over a read-only file"));
    EXPECT_FALSE(WriteFileAtomically(link, "through the link to a read-only file"));
    EXPECT_EQ(SuiteDirs::readFile(plain), "through the link");
    EXPECT_EQ(Mode(plain), 0400u);
    ::chmod(QFile::encodeName(plain).constData(), 0600);

    // A folder where the file should be: refused, with the reason, and nothing left.
    const QString folder = files + "/folder.ini";
    ASSERT_TRUE(QDir().mkdir(folder));
    QString error;
    EXPECT_FALSE(WriteFileAtomically(folder, "x", FileAccess::Shared, &error));
    EXPECT_TRUE(error.contains("folder.ini")) << error.toStdString();
    EXPECT_EQ(Entries(files).join(' ').toStdString(), "folder.ini link.ini plain.ini");
    ::umask(oldMask);
}
