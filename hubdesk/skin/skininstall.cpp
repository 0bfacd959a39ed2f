#include "skininstall.h"

#include "folders.h"
#include "removetree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hubdesk {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// An install makes its new skin in a staging folder beside the skin folder: the new tree in
// it, and where the folders cannot be exchanged in one step, the active tree set aside.
constexpr QLatin1String StagingPrefix(".skin-install-");
constexpr qsizetype StagingRandomChars = 6; // QTemporaryDir's XXXXXX
constexpr QLatin1String FreshName("skin");
constexpr QLatin1String AsideName("old");
// The skin folder's own name as it was spelled when its tree went aside: found ignoring case,
// it comes back under that name.
constexpr QLatin1String AsideFolderName("name");
constexpr qint64 MaxFolderNameBytes = 255;

SkinInstallSeam& Seam()
{
    static SkinInstallSeam seam;
    return seam;
}

int Exchange(const QString& from, const QString& to)
{
    if (Seam().exchange)
        return Seam().exchange(from, to);
    return ::renameat2(AT_FDCWD, Native(from).constData(), AT_FDCWD, Native(to).constData(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

int Rename(const QString& from, const QString& to)
{
    if (Seam().rename)
        return Seam().rename(from, to);
    return std::rename(Native(from).constData(), Native(to).constData()) == 0 ? 0 : errno;
}

QStringList ListFolder(const QString& folder)
{
    if (Seam().listed)
        Seam().listed(folder);
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The entry's path inside the skin folder, or empty when it must not be written: packages come
// from the web and from other users, so an entry may not climb out of the folder.
QString SafeRelativePath(const QString& entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return {};
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return {};
        parts << part;
    }
    return parts.join(u'/');
}

// One file of the package to install: the last entry of its name, ignoring case.
struct PlannedFile {
    zip_uint64_t index = 0;
    QString relative;
};

// The entries to unpack. Skins come from Windows, where "Main.BMP" and "main.bmp" are one
// file: the last such entry wins, and a folder keeps the spelling it was first given.
QList<PlannedFile> PlanFiles(zip_t* archive, zip_int64_t count, QString* error)
{
    QList<PlannedFile> plan;
    QHash<QString, qsizetype> byName;
    QHash<QString, QString> folderSpelling;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            Fail(error, QStringLiteral("a damaged entry in the skin package"));
            return {};
        }
        const QString rawName = QString::fromUtf8(st.name);
        if (rawName.endsWith(u'/') || rawName.endsWith(u'\\'))
            continue; // a folder entry; its files make their folders
        // An entry that would land outside is left out; the rest of the skin still comes.
        QStringList parts = SafeRelativePath(rawName).split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        QString folder;
        for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
            folder += parts[k].toLower() + u'/';
            parts[k] = *folderSpelling.insert(folder, folderSpelling.value(folder, parts[k]));
        }
        const QString relative = parts.join(u'/');
        const QString key = relative.toLower();
        const auto known = byName.constFind(key);
        if (known != byName.constEnd()) {
            plan[*known] = {zip_uint64_t(i), relative};
        } else {
            byName.insert(key, plan.size());
            plan.append({zip_uint64_t(i), relative});
        }
    }
    return plan;
}

// A copy of the folder tree whose files are hard links: the active files are never written,
// only replaced in the copy. Each folder is listed once.
bool LinkTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QFile::setPermissions(to, QFileInfo(from).permissions());
    QList<std::pair<QString, QString>> folders{{from, to}};
    while (!folders.isEmpty()) {
        const auto [source, copy] = folders.takeLast();
        for (const QString& name : ListFolder(source)) {
            const QFileInfo info(orvik::JoinPath(source, name));
            const QString target = orvik::JoinPath(copy, name);
            if (info.isDir() && !info.isSymLink()) {
                if (!QDir().mkpath(target))
                    return false;
                folders.append({info.filePath(), target});
            } else if (::link(Native(info.filePath()).constData(), Native(target).constData()) != 0
                       && !(info.isFile() && !info.isSymLink() && QFile::copy(info.filePath(), target))) {
                return false;
            }
        }
    }
    return true;
}

bool Exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The names in the folders of the tree being made, each folder listed once and then kept up to
// date as files are placed: listing a folder for every entry made an install's time grow with
// the square of the package's entries.
class TreeNames {
public:
    explicit TreeNames(const QString& root) : m_root(root) {}

    // Where relative goes inside the tree: each part that exists there in another case is
    // taken as it is spelled there (a file keeps the package's spelling). Empty when something
    // stands in the way: a file or a link where a folder goes, or a folder where the file goes.
    QString place(const QString& relative)
    {
        const QStringList parts = relative.split(u'/');
        QString path = m_root;
        // Below a folder that is not there yet there is nothing to find.
        bool beyond = false;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const bool last = k + 1 == parts.size();
            QString next = orvik::JoinPath(path, parts[k]);
            if (!beyond && !Exists(next)) {
                const QString spelled = namesIn(path).value(parts[k].toLower());
                if (spelled.isEmpty())
                    beyond = true;
                else
                    next = orvik::JoinPath(path, spelled);
            }
            const QFileInfo info(next);
            if (last)
                return info.isDir() ? QString() : next;
            if (info.isSymLink() || (info.exists() && !info.isDir()))
                return {};
            path = next;
        }
        return path;
    }

    // A file now at path inside the tree, with any folders made for it.
    void added(const QString& path)
    {
        QString folder = m_root;
        for (const QString& part : QDir(m_root).relativeFilePath(path).split(u'/')) {
            const auto known = m_folders.find(folder);
            if (known != m_folders.end())
                known->insert(part.toLower(), part);
            folder = orvik::JoinPath(folder, part);
        }
    }

private:
    // Lower-cased name -> the name as spelled in the folder; of names that differ only in case
    // the last listed counts.
    const QHash<QString, QString>& namesIn(const QString& folder)
    {
        auto known = m_folders.find(folder);
        if (known == m_folders.end()) {
            QHash<QString, QString> names;
            for (const QString& entry : ListFolder(folder))
                names.insert(entry.toLower(), entry);
            known = m_folders.insert(folder, names);
        }
        return *known;
    }

    QString m_root;
    QHash<QString, QHash<QString, QString>> m_folders;
};

bool UnpackEntry(zip_t* archive, zip_uint64_t index, const QString& target, const QString& name, qint64& total,
                 QString* error)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, index, 0));
    if (!in)
        return Fail(error, QStringLiteral("cannot read an entry of the skin package"));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, QStringLiteral("cannot unpack %1").arg(name));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0)
            return Fail(error, QStringLiteral("cannot read an entry of the skin package"));
        if (n == 0)
            break;
        // Counted as it comes: the sizes the package claims are not trusted.
        total += n;
        if (total > MaxSkinPackageBytes)
            return Fail(error, QStringLiteral("the skin package unpacks to more than %1 bytes").arg(MaxSkinPackageBytes));
        if (out.write(buffer, n) != n)
            return Fail(error, QStringLiteral("cannot unpack %1").arg(name));
    }
    if (!out.flush())
        return Fail(error, QStringLiteral("cannot unpack %1").arg(name));
    return true;
}

// A staging folder, locked for as long as this object lives: another process's (or thread's)
// recovery leaves a locked folder alone, and the system lets go of the lock when the process
// ends, however it ends, so a killed install's folder is free for the next recovery.
class LockedFolder {
public:
    LockedFolder() = default;
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    LockedFolder(LockedFolder&& other) noexcept { *this = std::move(other); }
    LockedFolder& operator=(LockedFolder&& other) noexcept
    {
        std::swap(m_path, other.m_path);
        std::swap(m_fd, other.m_fd);
        std::swap(m_remove, other.m_remove);
        return *this;
    }
    ~LockedFolder()
    {
        if (m_fd < 0)
            return;
        // Removed while still locked, so nobody takes it for a leftover half removed.
        if (m_remove)
            orvik::RemoveTree(m_path);
        ::close(m_fd);
    }

    // The folder at path when it is a folder (not a link) that nobody holds; it is locked then.
    static LockedFolder TryLock(const QString& path)
    {
        LockedFolder folder;
        const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return folder;
        struct stat opened;
        struct stat there;
        // Locked, and still the folder at that path: a recovery may have removed it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0
            || ::lstat(Native(path).constData(), &there) != 0 || opened.st_dev != there.st_dev
            || opened.st_ino != there.st_ino) {
            ::close(fd);
            return folder;
        }
        folder.m_path = path;
        folder.m_fd = fd;
        return folder;
    }

    // A new folder "<parent>/.skin-install-XXXXXX", locked, removed again with this object.
    static LockedFolder Make(const QString& parent)
    {
        // A recovery elsewhere can take a folder in the moment between its making and its
        // locking; the next one is made then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QByteArray name = Native(orvik::JoinPath(parent, StagingPrefix + QString(StagingRandomChars, u'X')));
            if (!::mkdtemp(name.data()))
                break;
            LockedFolder folder = TryLock(QFile::decodeName(name));
            if (folder.isValid()) {
                folder.m_remove = true;
                return folder;
            }
        }
        return {};
    }

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return orvik::JoinPath(m_path, name); }
    // Whether the folder goes when this object does.
    void setAutoRemove(bool remove) { m_remove = remove; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_remove = false;
};

enum class Swap {
    Done,
    NotDone,  // the active tree is where it was
    SetAside, // the active tree is only at aside: it could not be put back
};

// Puts the finished tree in the folder's place in one step where the file system can, so the
// skin is never half old, half new; the old tree is left at fresh. Where it cannot, two renames:
// the active tree goes aside first, so that between them (or should both the second and the
// way back fail) it is kept in the staging folder, where RecoverSkinInstalls finds it.
Swap SwapInto(const QString& fresh, const QString& folder, const LockedFolder& staging)
{
    const int exchanged = Exchange(fresh, folder);
    if (exchanged == 0)
        return Swap::Done;
    if (exchanged != EINVAL && exchanged != ENOSYS && exchanged != ENOTSUP)
        return Swap::NotDone;
    // Without it a skin put back would take the name it is looked up by, whatever its own case.
    QFile name(staging.filePath(AsideFolderName));
    if (name.open(QIODevice::WriteOnly))
        name.write(QFile::encodeName(QFileInfo(folder).fileName()));
    name.close();
    const QString aside = staging.filePath(AsideName);
    if (Rename(folder, aside) != 0)
        return Swap::NotDone;
    if (Rename(fresh, folder) == 0)
        return Swap::Done;
    return Rename(aside, folder) == 0 ? Swap::NotDone : Swap::SetAside;
}

bool IsStagingFolderName(const QString& name)
{
    return name.startsWith(StagingPrefix) && name.size() == StagingPrefix.size() + StagingRandomChars;
}

// Where the skin set aside in staging goes back: the skin folder's place under the name it had,
// when the staging folder recorded one that differs only in case.
QString PlaceToPutBack(const QString& staging, const QString& skinFolder)
{
    QFile file(orvik::JoinPath(staging, AsideFolderName));
    if (!file.open(QIODevice::ReadOnly))
        return skinFolder;
    const QString name = QFile::decodeName(file.read(MaxFolderNameBytes + 1));
    const QString wanted = QFileInfo(skinFolder).fileName();
    if (name.size() > MaxFolderNameBytes || name.compare(wanted, Qt::CaseInsensitive) != 0 || name.contains(u'/'))
        return skinFolder;
    return orvik::JoinPath(QFileInfo(skinFolder).absolutePath(), name);
}

} // namespace

bool ExtractSkinPackage(const QString& package, const QString& folder, QString* error)
{
    // What a killed install left goes first; a skin it set aside comes back.
    if (!RecoverSkinInstalls(folder))
        return Fail(error, QStringLiteral("the skin an earlier install set aside cannot be put back"));
    // The skin put back keeps its own name, which may differ in case from the one asked for.
    const QString skinFolder = orvik::FindIgnoringCase(folder);

    const QString packageName = QFileInfo(package).fileName();
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(Native(package).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOENT)
            return Fail(error, QStringLiteral("the skin package %1 is not there").arg(packageName));
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            return Fail(error, QStringLiteral("the skin package %1 is not a complete zip archive").arg(packageName));
        return Fail(error, QStringLiteral("cannot open the skin package %1").arg(packageName));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > MaxSkinPackageEntries)
        return Fail(error, QStringLiteral("the skin package holds too many files"));
    QString planError;
    const QList<PlannedFile> plan = PlanFiles(archive.get(), count, &planError);
    if (!planError.isEmpty())
        return Fail(error, planError);
    // Every entry skipped is no install, whatever the package claims to be.
    if (plan.isEmpty())
        return Fail(error, QStringLiteral("nothing was installed: the skin package %1 holds no file to install").arg(packageName));

    // The new skin is made beside the folder, from the active one and the package, and put in
    // its place only when it is whole: whatever fails on the way leaves the active skin as it was.
    orvik::ForceFolders(skinFolder);
    const QString parent = QFileInfo(skinFolder).absolutePath();
    LockedFolder staging = LockedFolder::Make(parent);
    if (!staging.isValid())
        return Fail(error, QStringLiteral("cannot make a folder beside the active skin"));
    const QString fresh = staging.filePath(FreshName);
    if (!LinkTree(skinFolder, fresh))
        return Fail(error, QStringLiteral("cannot prepare a copy of the active skin"));

    TreeNames names(fresh);
    qint64 total = 0;
    const QString unpacked = staging.filePath(QStringLiteral("entry"));
    for (const PlannedFile& file : plan) {
        const QString target = names.place(file.relative);
        if (target.isEmpty())
            return Fail(error, QStringLiteral("something stands where %1 goes").arg(file.relative));
        if (!UnpackEntry(archive.get(), file.index, unpacked, file.relative, total, error))
            return false;
        // The package's spelling of the name replaces the old one.
        const QString wanted = orvik::JoinPath(QFileInfo(target).path(), QFileInfo(file.relative).fileName());
        if (wanted != target)
            QFile::remove(target);
        if (!QDir().mkpath(QFileInfo(wanted).path()) || Rename(unpacked, wanted) != 0)
            return Fail(error, QStringLiteral("cannot place %1").arg(file.relative));
        names.added(wanted);
    }

    switch (SwapInto(fresh, skinFolder, staging)) {
    case Swap::Done:
        return true;
    case Swap::NotDone:
        break;
    case Swap::SetAside:
        // The skin that was active is only in the staging folder now: it stays there, and the
        // next install or start puts it back.
        staging.setAutoRemove(false);
        return Fail(error, QStringLiteral("the new skin cannot take the place of the old one, "
                                          "which is kept aside and comes back at the next start"));
    }
    return Fail(error, QStringLiteral("the new skin cannot take the place of the old one"));
}

bool RecoverSkinInstalls(const QString& skinFolder)
{
    const QString parent = QFileInfo(skinFolder).absolutePath();
    // Only leftovers: a folder that an install (in this process or another) still holds is in
    // use, and whatever lies in it stays.
    std::vector<std::pair<LockedFolder, QDateTime>> leftovers;
    for (const QString& name : ListFolder(parent)) {
        if (!IsStagingFolderName(name))
            continue;
        const QString path = orvik::JoinPath(parent, name);
        LockedFolder staging = LockedFolder::TryLock(path);
        if (staging.isValid())
            leftovers.emplace_back(std::move(staging), QFileInfo(path).lastModified());
    }
    // Of several skins set aside (there should be one at most) the newest comes back.
    std::sort(leftovers.begin(), leftovers.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto setAside = [](const LockedFolder& staging) {
        const QFileInfo aside(staging.filePath(AsideName));
        return aside.isDir() && !aside.isSymLink() ? aside.filePath() : QString();
    };
    // Skins are found whatever their case: "Active" is the skin folder "active".
    const auto skinThere = [&] { return Exists(orvik::FindIgnoringCase(skinFolder)); };
    if (!skinThere()) {
        for (const auto& [staging, modified] : leftovers) {
            const QString aside = setAside(staging);
            if (!aside.isEmpty() && Rename(aside, PlaceToPutBack(staging.path(), skinFolder)) == 0)
                break;
        }
    }
    bool whole = true;
    const bool there = skinThere();
    for (auto& [staging, modified] : leftovers) {
        // Without the skin folder, a skin set aside is the only copy of it.
        if (!there && !setAside(staging).isEmpty()) {
            whole = false;
            continue;
        }
        staging.setAutoRemove(true);
    }
    return whole;
}

SkinInstallSeam SetSkinInstallSeam(SkinInstallSeam seam)
{
    std::swap(Seam(), seam);
    return seam;
}

} // namespace hubdesk
