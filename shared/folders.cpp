/*
 * Builds the folder paths the suite works with and matches them against a case-sensitive disk. The
 * Windows folder comes from the environment or a per-user default, and user folders are looked up
 * beneath it through JoinPath and FindIgnoringCase. The program folder comes from a process-wide
 * override when one is set, otherwise from the running executable. Nothing is cached, so a changed
 * variable or override counts from the next call.
 */
#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvik {
namespace {

// Empty means no override; otherwise the path already ends in a separator, since SetExeDirOverride
// adds it.
QString& exeDirOverride()
{
    static QString dir;
    return dir;
}

QString withTrailingSeparator(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

} // namespace

QString GetWindowsFolder()
{
    QString dir = qEnvironmentVariable("ORVIK_WINDOWS_DIR");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/orvik";
        // Only the default folder is created here; one named by the variable is taken as it is.
        QDir().mkpath(dir);
    }
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

QString GetExeDir()
{
    if (!exeDirOverride().isEmpty())
        return exeDirOverride();
    if (QCoreApplication::instance())
        return withTrailingSeparator(QCoreApplication::applicationDirPath());
    // Works before the application object exists: "/opt/x/prog" loses its last part and gives
    // "/opt/x/".
    return withTrailingSeparator(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                                     .section('/', 0, -2));
}

void SetExeDirOverride(const QString& dir)
{
    exeDirOverride() = dir.isEmpty() ? QString() : withTrailingSeparator(dir);
}

// An empty user gives the "my friends" folder itself, as JoinPath skips empty pieces.
QString UserFolder(const QString& user)
{
    // A user folder named in another case is the same user's, as on the system the suite
    // comes from.
    return FindIgnoringCase(JoinPath(GetWindowsFolder(), QStringLiteral("my friends"), user)) + '/';
}

QString JoinPath(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    QString a = first;
    QString b = second;
    // A lone "/" is kept, so the root joined with "a" gives "/a", not "//a".
    while (a.size() > 1 && a.endsWith('/'))
        a.chop(1);
    while (b.startsWith('/'))
        b.remove(0, 1);
    return a == QLatin1String("/") ? a + b : a + '/' + b;
}

QString FromWindowsPath(const QString& path)
{
    QString p = path;
    p.replace('\\', '/');
    return p;
}

void ForceFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(FromWindowsPath(path));
    const QStringList parts = clean.split('/', Qt::KeepEmptyParts);
    QString built = clean.startsWith('/') ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        // The leading "/" of an absolute path splits off an empty first part.
        if (part.isEmpty())
            continue;
        built = built.isEmpty() ? part : JoinPath(built, part);
        QDir().mkdir(built); // fails harmlessly when it exists or cannot be made
    }
}

QString FindIgnoringCase(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split('/');
    // A relative path is searched from the current folder; the "./" this adds is removed at the
    // end.
    QString found = clean.startsWith('/') ? QStringLiteral("/") : QStringLiteral(".");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            continue;
        const QString exact = JoinPath(found, part);
        if (QFileInfo::exists(exact)) {
            found = exact;
            continue;
        }
        const QStringList entries =
            QDir(found).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
            return e.compare(part, Qt::CaseInsensitive) == 0;
        });
        // One unmatched component gives back the whole path as passed, without the case
        // corrections found so far.
        if (it == entries.end())
            return path;
        found = JoinPath(found, *it);
    }
    if (!clean.startsWith('/') && found.startsWith(QLatin1String("./")))
        found.remove(0, 2);
    return found;
}

} // namespace orvik
