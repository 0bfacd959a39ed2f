/*
 * Looks up data that AIM and ICQ left on this machine and turns it into plain values, plus a .cnt
 * contact file for each imported buddy. The AIM half goes from folder to screen names to buddy
 * lines, each step feeding the next; the ICQ half goes from a registry value to a profile file. No
 * function here keeps state between calls, and missing data comes back as an empty or absent
 * result, not as an error.
 */
#include "import.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "registry.h"
#include "username.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace joinwiz {
namespace {

QString aimFolder()
{
    return orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetWindowsFolder(), QStringLiteral("aim95")));
}

} // namespace

OwnerName SplitOwnerName(const QString& owner)
{
    // "Ann Lee Ray" splits at index 3 into "Ann" and "Lee Ray": only the first blank is dropped,
    // later ones stay in the last name.
    const qsizetype blank = owner.indexOf(' ');
    if (blank < 0)
        return {QString(), owner};
    return {owner.left(blank), owner.mid(blank + 1)};
}

QStringList AimScreenNames()
{
    const QDir dir(aimFolder());
    if (!dir.exists())
        return {};
    QStringList names;
    // Hidden entries are left out: QDir counts names beginning with "." as hidden.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (!name.isEmpty() && !name.startsWith('.'))
            names << name;
    return names;
}

QString IcqProfile::offeredNickName() const
{
    return nickName.isEmpty() ? firstName + uin : nickName;
}

std::optional<IcqProfile> FindIcqProfile()
{
    const QString folder = platform::ReadRegistryString(
        platform::RegistryRoot::CurrentUser, QStringLiteral("\\Software\\Mirabilis\\ICQ\\DefaultPrefs"),
        QStringLiteral("UIN Dir"));
    if (folder.isEmpty())
        return std::nullopt;
    const QDir dir(orvik::FindIgnoringCase(orvik::FromWindowsPath(folder)));
    QString found;
    // Name order makes the choice repeatable when the folder holds several profiles. The suffix is
    // matched without regard to case, so a ".UIN" file counts too.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".uin"), Qt::CaseInsensitive)) {
            found = dir.filePath(name);
            break;
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    const orvik::IniFile ini(found);
    const QString section = QStringLiteral("ICQ User");
    IcqProfile p;
    p.firstName = ini.readString(section, QStringLiteral("FirstName"));
    p.lastName = ini.readString(section, QStringLiteral("LastName"));
    p.email = ini.readString(section, QStringLiteral("Email"));
    p.uin = ini.readString(section, QStringLiteral("UIN"));
    p.nickName = ini.readString(section, QStringLiteral("NickName"));
    return p;
}

QString BuddyNameFromLine(const QString& line)
{
    QString name = line.trimmed();
    if (!name.startsWith(QLatin1String("buddy")))
        return {};
    // The line buddy "Joe Doe" loses its first seven characters (the word, the blank, the opening
    // quote), then the closing quote, then the inner blank, and gives JoeDoe. A bare "buddy" ends
    // up empty without harm.
    name.remove(0, 7);
    name.chop(1);
    name.remove(' ');
    return name;
}

BuddyImport ImportBuddyLists(const QString& userName, const QString& mailDomain)
{
    BuddyImport result;
    QStringList& written = result.written;
    const QString userFolder = orvik::UserFolder(userName.trimmed());
    // A name and "@" alone reaches nobody: without a domain the buddy gets no address.
    const QString domain = mailDomain.trimmed();
    for (const QString& screenName : AimScreenNames()) {
        const QString list =
            orvik::FindIgnoringCase(orvik::JoinPath(aimFolder(), screenName, QStringLiteral("buddy.lst")));
        QFile file(list);
        if (!QFileInfo(list).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        // Asking for one byte past the limit shows that a file is too large without reading it
        // whole: 65537 bytes back is refused, 65536 is still accepted.
        const QByteArray bytes = file.read(MaxBuddyListBytes + 1);
        if (bytes.size() > MaxBuddyListBytes) {
            result.tooLarge << screenName;
            continue;
        }
        QString text = orvik::Ansi::decode(bytes);
        // Lines end at CR LF, LF or a lone CR.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString buddy = BuddyNameFromLine(line);
            // A name from another program's file becomes a file name: only what the user-name
            // rule allows, so nothing lands outside the user's folder.
            if (!orvik::IsValidUserName(buddy))
                continue;
            orvik::IniFile contact(orvik::JoinPath(userFolder, buddy + QStringLiteral(".cnt")));
            if (!contact.writeString(QStringLiteral("FRIEND"), QStringLiteral("EMAIL"),
                                     domain.isEmpty() ? QString() : buddy + '@' + domain))
                break;
            // A buddy found on two lists is written twice to the same file and so appears twice in
            // this list.
            written << buddy;
        }
    }
    return result;
}

QString AimMailDomain()
{
    return orvik::IniFile(QStringLiteral("hubdesk.ini"))
        .readString(QStringLiteral("Signup"), QStringLiteral("AimMailDomain"));
}

} // namespace joinwiz
