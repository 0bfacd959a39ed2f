/*
 * Answers registry queries and writes from an ini file, holding no data between calls. Root and
 * path become one section name through RegistrySectionName, which reading, listing, testing and
 * writing share. Listing and testing scan the file's section names, normalise them the same way
 * and compare without case. With no file, the queries return empty or false early, while a write
 * makes the folder first.
 */
#include "registry.h"

#include "folders.h"
#include "inifile.h"

#include <QFileInfo>

namespace platform {

namespace {
const QString kDefaultValue = QStringLiteral("@");

// "\Software\\Clients\" -> "Software\Clients": no empty components.
QString normalPath(const QString& path)
{
    QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = p.trimmed();
    // Needed although the split skips empty parts: a component of blanks only becomes empty after
    // trimming.
    parts.removeAll(QString());
    return parts.join(u'\\');
}

QString rootName(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                             : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// An empty name and "@" therefore reach the same value.
QString valueKey(const QString& valueName)
{
    return valueName.isEmpty() ? kDefaultValue : valueName;
}
} // namespace

QString RegistryFilePath()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetWindowsFolder(), QStringLiteral("registry.ini")));
}

QString RegistrySectionName(RegistryRoot root, const QString& path)
{
    const QString p = normalPath(path);
    // An empty path means the root itself, without a trailing backslash.
    return p.isEmpty() ? rootName(root) : rootName(root) + u'\\' + p;
}

QString ReadRegistryString(RegistryRoot root, const QString& path, const QString& valueName)
{
    const QString file = RegistryFilePath();
    if (!QFileInfo(file).isFile())
        return {};
    return orvik::IniFile(file).readString(RegistrySectionName(root, path), valueKey(valueName));
}

QStringList RegistrySubkeys(RegistryRoot root, const QString& path)
{
    const QString file = RegistryFilePath();
    if (!QFileInfo(file).isFile())
        return {};
    // The closing backslash keeps siblings apart: a search below Software\Mail must not match
    // Software\Mailer.
    const QString prefix = RegistrySectionName(root, path) + u'\\';
    QStringList result;
    for (const QString& section : orvik::IniFile(file).readSections()) {
        const QString name = normalPath(section);
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Only the first component below the key counts. For the key Software, a section ending in
        // Software\Clients\Mail yields "Clients", even when Clients has no section of its own.
        const QString child = name.mid(prefix.size()).section(u'\\', 0, 0);
        // Several sections can share a child, so later ones are skipped without regard to case and
        // the first spelling is kept.
        if (!child.isEmpty() && !result.contains(child, Qt::CaseInsensitive))
            result << child;
    }
    return result;
}

bool RegistryKeyExists(RegistryRoot root, const QString& path)
{
    const QString file = RegistryFilePath();
    if (!QFileInfo(file).isFile())
        return false;
    const QString key = RegistrySectionName(root, path);
    for (const QString& section : orvik::IniFile(file).readSections()) {
        const QString name = normalPath(section);
        // The key's own section or one beneath it is enough, which matches the parents that
        // RegistrySubkeys reports.
        if (name.compare(key, Qt::CaseInsensitive) == 0 ||
            name.startsWith(key + u'\\', Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool WriteRegistryString(RegistryRoot root, const QString& path, const QString& valueName,
                         const QString& value)
{
    // These characters would break the file's layout: a line break would start a new line, "=" in
    // a name would move the split between name and value, and "]" would end the section header
    // early. Refused before the folder is touched.
    if (value.contains(u'\n') || value.contains(u'\r') || valueName.contains(u'=') ||
        valueName.contains(u'\n') || valueName.contains(u'\r') || path.contains(u']'))
        return false;
    const QString windows = orvik::GetWindowsFolder();
    orvik::ForceFolders(windows);
    // Quoted, so blanks and quotes at either end survive the reader's trimming.
    return orvik::IniFile(orvik::JoinPath(windows, QStringLiteral("registry.ini")))
        .writeString(RegistrySectionName(root, path), valueKey(valueName), u'"' + value + u'"');
}

} // namespace platform
