#include "profiles.h"

#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hubdesk {

QString FriendsFolder()
{
    return orvik::JoinPath(orvik::GetWindowsFolder(), QStringLiteral("my friends"));
}

QString UserDatPath(const QString& name)
{
    return orvik::JoinPath(FriendsFolder(), name, QStringLiteral("user.dat"));
}

QStringList ListProfiles()
{
    QStringList names;
    QDir dir(FriendsFolder());
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (entry.contains('.') || entry.toLower() == QLatin1String("messages"))
            continue;
        names << entry;
        if (names.size() == 10)
            break;
    }
    return names;
}

void DeleteFolderTree(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        return; // the tree ends here: its target lies elsewhere
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith('.') || entry.isSymLink() || !entry.isDir())
            continue;
        DeleteFolderTree(entry.filePath());
    }
    for (const QFileInfo& entry : entries) {
        // A link goes as a link: QFile::remove unlinks it without touching its target.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
    }
}

void DeleteProfile(const QString& name)
{
    const QString root = orvik::JoinPath(FriendsFolder(), name);
    if (QFileInfo(root).isSymLink()) {
        // A profile that is a link to a folder elsewhere: the link goes, the folder stays.
        QFile::remove(root);
        return;
    }
    DeleteFolderTree(root);
    static const char* const folders[] = {
        "messages", "tasks", "mail/deleted", "mail/sent", "mail/old", "mail/new", "mail/outbox", "mail",
    };
    QDir dir(root);
    for (const char* folder : folders) {
        const QFileInfo info(dir.filePath(QString::fromLatin1(folder)));
        if (info.isDir() && !info.isSymLink())
            dir.rmdir(QString::fromLatin1(folder)); // fails while not empty, as it should
    }
    const QFileInfo rootInfo(root);
    if (rootInfo.isDir() && !rootInfo.isSymLink())
        QDir(FriendsFolder()).rmdir(name);
}

} // namespace hubdesk
