#include "skininstall.h"

#include "folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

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
// only replaced in the copy.
bool LinkTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QFile::setPermissions(to, QFileInfo(from).permissions());
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = orvik::JoinPath(to, source.relativeFilePath(info.filePath()));
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (::link(Native(info.filePath()).constData(), Native(target).constData()) != 0
                   && !(info.isFile() && !info.isSymLink() && QFile::copy(info.filePath(), target))) {
            return false;
        }
    }
    return true;
}

// Where relative goes inside root: each part that exists there in another case is taken as
// it is spelled there (a file keeps the package's spelling). Empty when something stands in
// the way: a file or a link where a folder goes, or a folder where the file goes.
QString PlaceIn(const QString& root, const QString& relative)
{
    const QStringList parts = relative.split(u'/');
    QString path = root;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        QString next = orvik::JoinPath(path, parts[k]);
        if (!QFileInfo(next).exists() && !QFileInfo(next).isSymLink()) {
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& entry : entries)
                if (entry.compare(parts[k], Qt::CaseInsensitive) == 0)
                    next = orvik::JoinPath(path, entry);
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

bool UnpackEntry(zip_t* archive, zip_uint64_t index, const QString& target, qint64& total, QString* error)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, index, 0));
    if (!in)
        return Fail(error, QStringLiteral("cannot read an entry of the skin package"));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, QStringLiteral("cannot write %1").arg(target));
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
            return Fail(error, QStringLiteral("cannot write %1").arg(target));
    }
    if (!out.flush())
        return Fail(error, QStringLiteral("cannot write %1").arg(target));
    return true;
}

// Puts the finished tree in the folder's place in one step where the file system can, so the
// skin is never half old, half new; the old tree is left at fresh.
bool SwapInto(const QString& fresh, const QString& folder, const QString& aside)
{
    if (::renameat2(AT_FDCWD, Native(fresh).constData(), AT_FDCWD, Native(folder).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // Two renames: for a moment there is no folder, but never a mixed one.
    if (std::rename(Native(folder).constData(), Native(aside).constData()) != 0)
        return false;
    if (std::rename(Native(fresh).constData(), Native(folder).constData()) != 0) {
        std::rename(Native(aside).constData(), Native(folder).constData());
        return false;
    }
    return true;
}

} // namespace

bool ExtractSkinPackage(const QString& package, const QString& skinFolder, QString* error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(Native(package).constData(), ZIP_RDONLY, &code));
    if (!archive)
        return Fail(error, QStringLiteral("cannot open the skin package %1").arg(package));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > MaxSkinPackageEntries)
        return Fail(error, QStringLiteral("the skin package holds too many files"));
    QString planError;
    const QList<PlannedFile> plan = PlanFiles(archive.get(), count, &planError);
    if (!planError.isEmpty())
        return Fail(error, planError);

    // The new skin is made beside the folder, from the active one and the package, and put in
    // its place only when it is whole: whatever fails on the way leaves the active skin as it was.
    orvik::ForceFolders(skinFolder);
    const QString parent = QFileInfo(skinFolder).absolutePath();
    QTemporaryDir staging(orvik::JoinPath(parent, QStringLiteral(".skin-install-XXXXXX")));
    if (!staging.isValid())
        return Fail(error, QStringLiteral("cannot unpack beside %1").arg(skinFolder));
    const QString fresh = staging.filePath(QStringLiteral("skin"));
    if (!LinkTree(skinFolder, fresh))
        return Fail(error, QStringLiteral("cannot prepare a copy of %1").arg(skinFolder));

    qint64 total = 0;
    const QString unpacked = staging.filePath(QStringLiteral("entry"));
    for (const PlannedFile& file : plan) {
        const QString target = PlaceIn(fresh, file.relative);
        if (target.isEmpty())
            return Fail(error, QStringLiteral("something stands where %1 goes").arg(file.relative));
        if (!UnpackEntry(archive.get(), file.index, unpacked, total, error))
            return false;
        // The package's spelling of the name replaces the old one.
        const QString wanted = orvik::JoinPath(QFileInfo(target).path(), QFileInfo(file.relative).fileName());
        if (wanted != target)
            QFile::remove(target);
        if (!QDir().mkpath(QFileInfo(wanted).path())
            || std::rename(Native(unpacked).constData(), Native(wanted).constData()) != 0)
            return Fail(error, QStringLiteral("cannot place %1").arg(file.relative));
    }

    if (!SwapInto(fresh, skinFolder, staging.filePath(QStringLiteral("old"))))
        return Fail(error, QStringLiteral("cannot install into %1").arg(skinFolder));
    return true;
}

} // namespace hubdesk
