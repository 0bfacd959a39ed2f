#include "filenames.h"

#include "buddies/buddyname.h"

#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

namespace hubdesk {

namespace {

constexpr int MaxNumber = 100000;

// name + "(" n ")" + ext, or name + ext for n = 0.
QString Numbered(const QString& fileName, int n)
{
    if (n == 0)
        return fileName;
    const qsizetype dot = fileName.indexOf('.');
    const QString name = dot < 0 ? fileName : fileName.left(dot);
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    return name + '(' + QString::number(n) + ')' + ext;
}

// The joined path, only when it lies directly in folder.
QString Inside(const QString& folder, const QString& fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return {};
    return path;
}

// What a stored name leaves room for: the widest number and ".part".
qsizetype NameReserve()
{
    return (QStringLiteral("(") + QString::number(MaxNumber - 1) + QStringLiteral(").part")).size();
}

// Cuts name (from its end) until name + ext and the reserve fit a file name on disk.
QString FitName(QString name, const QString& ext)
{
    const qsizetype room = MaxFileNameBytes - NameReserve();
    while (!name.isEmpty() && QFile::encodeName(name + ext).size() > room) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

// Makes every missing level of path from the top down. Empty when it is a folder now, else
// the level that failed and why.
QString MakeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString level;
    for (const QString& part : clean.split('/', Qt::SkipEmptyParts)) {
        level += '/' + part;
        const QFileInfo info(level);
        if (info.isDir())
            continue;
        if (info.exists())
            return QDir::toNativeSeparators(level) + QStringLiteral(": a file stands in its place");
        if (::mkdir(QFile::encodeName(level).constData(), 0777) == 0)
            continue;
        const int error = errno;
        if (!QFileInfo(level).isDir()) // not made by another at the same moment
            return QDir::toNativeSeparators(level) + QStringLiteral(": ") + qt_error_string(error);
    }
    return {};
}

} // namespace

QString LastPathPart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
    return path.mid(cut + 1);
}

QString ReceivedFileName(const QString& offeredPath)
{
    QString name = LastPathPart(offeredPath);
    QString ext;
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0) {
        ext = name.mid(dot, 4);
        name = name.left(dot);
    }
    name = FitName(name, ext);
    const QString result = name + ext;
    // "..", "." or ".x" leave no name before the extension; the rule of safe names does the rest.
    if (name.isEmpty() || !IsSafeFileName(result))
        return QStringLiteral("file");
    return result;
}

QString ReceiveFolder(const QString& desktop, const QString& sender, QString* failure)
{
    if (!IsValidUserName(sender) || !IsSafeFileName(sender))
        return {};
    const QString files = QDir(desktop).filePath(QString::fromUtf8(ReceivedFilesFolder));
    const QString folder = Inside(files, sender);
    if (folder.isEmpty())
        return {};
    if (desktop.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("no Desktop folder is set");
        return {};
    }
    const QString why = MakeFolders(folder);
    if (!why.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("the folder ") + QDir::toNativeSeparators(folder) +
                       QStringLiteral(" cannot be made (") + why + ')';
        return {};
    }
    return folder;
}

QString ClaimTarget(const QString& folder, const QString& fileName)
{
    for (int n = 0; n < MaxNumber; ++n) {
        const QString target = Inside(folder, Numbered(fileName, n));
        if (target.isEmpty())
            return {};
        if (QFileInfo::exists(target))
            continue;
        QFile part(target + QStringLiteral(".part"));
        // NewOnly fails when the ".part" exists: another transfer holds that name.
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return target;
        if (!QFileInfo::exists(part.fileName()))
            return {}; // not a taken name but a folder we cannot write
    }
    return {};
}

QString FinishTarget(const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QString fileName = info.fileName();
    for (int n = 0; n < MaxNumber; ++n) {
        const QString candidate = n == 0 ? target : Inside(folder, Numbered(fileName, n));
        if (candidate.isEmpty())
            return {};
        if (QFileInfo::exists(candidate))
            continue;
        // A hard link fails when the name exists, so nothing is ever overwritten.
        if (::link(QFile::encodeName(part).constData(), QFile::encodeName(candidate).constData()) == 0) {
            QFile::remove(part);
            return candidate;
        }
        if (!QFileInfo::exists(candidate))
            return {};
    }
    return {};
}

int ProgressPercent(qint64 bytes, qint64 size)
{
    if (size <= 0)
        return 0;
    // bytes * 100 overflows 64 bits only past 92 PB; cap at 100 for bytes beyond the size.
    return int(std::min<qint64>(100, bytes / size * 100 + bytes % size * 100 / size));
}

QString BytesLabel(const QString& verb, qint64 bytes, qint64 size)
{
    return verb + ' ' + QString::number(bytes) + QStringLiteral(" of ") + QString::number(size) +
           QStringLiteral(" bytes");
}

} // namespace hubdesk
