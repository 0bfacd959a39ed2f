// Removing a tree the suite made: everything in it goes, read-only folders too, and nothing a
// link in it points at is followed or changed.
#include "removetree.h"

#include "printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvik;

namespace {

// The user an unprivileged removal runs as when the test runs as root.
constexpr uid_t Nobody = 65534;

QString StatText(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    // The change time moves with any change of mode or owner, even one made and undone.
    return QStringLiteral("mode %1 uid %2 gid %3 size %4 mtime %5.%6 ctime %7.%8")
        .arg(st.st_mode, 0, 8)
        .arg(st.st_uid)
        .arg(st.st_gid)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec);
}

void Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void Mode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void Link(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Gives everything below path (links as links) to uid.
void GiveTo(const QString& path, uid_t uid)
{
    ::lchown(QFile::encodeName(path).constData(), uid, uid);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            GiveTo(QDir(path).filePath(name), uid);
}

// RemoveTree(path) in a child process running as uid; its answer.
bool RemoveAs(uid_t uid, const QString& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(RemoveTree(path) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A tree with folders that refuse writing and reading, holding links to a file and a folder
// outside it, made and removed by the same user: as this test's user, and as an unprivileged
// one when the test runs as root (for whom modes do not refuse anything).
TEST(RemoveTree, RemovesReadOnlyFoldersAndChangesNothingALinkPointsAt)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool unprivileged;
    } cases[] = {{"as this test's user", false}, {"as an unprivileged user", true}};
    for (const auto& c : cases) {
        if (c.unprivileged && !root)
            continue; // this test's user is one
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        const QString outsideFile = base.filePath("outside/file.txt");
        const QString outsideFolder = base.filePath("outside/folder");
        const QString tree = base.filePath("tree");
        Write(outsideFile, "outside");
        Write(outsideFolder + "/inner.txt", "inner");
        Write(tree + "/ro/plain.txt", "plain");
        Write(tree + "/ro/sub/deep.txt", "deep");
        Write(tree + "/closed/hidden.txt", "hidden");
        Write(tree + "/top.txt", "top");
        Link(outsideFile, tree + "/ro/file-link");
        Link(outsideFolder, tree + "/ro/folder-link");
        Link(outsideFolder, tree + "/closed/folder-link");
        Link(outsideFolder, tree + "/folder-link");
        if (c.unprivileged) {
            GiveTo(base.path(), Nobody);
        }
        // Modes a fault would change: none of them lets its owner write.
        Mode(outsideFile, 0444);
        Mode(outsideFolder + "/inner.txt", 0444);
        Mode(outsideFolder, 0555);
        Mode(base.filePath("outside"), 0555);
        Mode(tree + "/ro/sub", 0555);
        Mode(tree + "/ro", 0555);
        Mode(tree + "/closed", 0);
        const QStringList outside = {outsideFile, outsideFolder, outsideFolder + "/inner.txt", base.filePath("outside")};
        QMap<QString, QString> before;
        for (const QString& path : outside)
            before.insert(path, StatText(path));

        EXPECT_TRUE(c.unprivileged ? RemoveAs(Nobody, tree) : RemoveTree(tree));

        EXPECT_FALSE(QFileInfo::exists(tree) || QFileInfo(tree).isSymLink());
        for (const QString& path : outside)
            EXPECT_EQ(StatText(path), before.value(path)) << path.toStdString();
        QFile file(outsideFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "outside");
        Mode(base.filePath("outside"), 0755);
        Mode(outsideFolder, 0755);
    }
}

TEST(RemoveTree, ALinkOrFileAtThePathGoesAsItselfAndAMissingPathIsNothingToRemove)
{
    QTemporaryDir base;
    Write(base.filePath("folder/kept.txt"), "kept");
    Link(base.filePath("folder"), base.filePath("link"));
    Write(base.filePath("file.txt"), "file");
    EXPECT_TRUE(RemoveTree(base.filePath("link")));
    EXPECT_TRUE(RemoveTree(base.filePath("file.txt")));
    EXPECT_TRUE(RemoveTree(base.filePath("missing")));
    EXPECT_TRUE(RemoveTree(base.filePath("missing/below")));
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"folder"});
    EXPECT_TRUE(QFileInfo::exists(base.filePath("folder/kept.txt")));
}
