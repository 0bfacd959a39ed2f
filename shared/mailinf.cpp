/*
 * Reads and writes mail accounts as sections of one settings file. Reading loads the bytes, lets
 * the settings parser split them into key and value pairs, and builds an account from those pairs,
 * unscrambling the password on the way. Writes go through an owner-only IniFile instead, and a
 * password is scrambled before it becomes an entry. The object holds just the path, so each call
 * sees the file as it is then.
 */
#include "mailinf.h"

#include "folders.h"
#include "inifile.h"
#include "scramble.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>


namespace orvik {

QString MailAccountFile(const QString& user)
{
    // UserFolder("") is "my friends/" itself.
    return JoinPath(UserFolder(user), QStringLiteral("mail"), QStringLiteral("mail.inf"));
}

QString UnscrambleMailPassword(const QString& stored)
{
    // A damaged stored form counts as no password, so one bad entry cannot stop a whole list of
    // accounts from being read. Callers cannot tell it from an empty password.
    try {
        return DecodePassword(stored);
    } catch (const ConversionError&) {
        return {};
    }
}

MailInf::MailInf(const QString& path)
    : m_path(path)
{
}

bool MailInf::exists() const
{
    return QFileInfo::exists(FindIgnoringCase(m_path));
}

QStringList MailInf::Accounts() const
{
    return IniFile(m_path).readSections();
}

bool MailInf::HasAccount(const QString& section) const
{
    return IniFile(m_path).sectionExists(section);
}

namespace {

// The first value of a key among a section's pairs, as readString finds it.
QString Value(const QList<QPair<QString, QString>>& pairs, const char* key, const QString& def = {})
{
    // Pairs are in file order, so the first match wins. A key present with an empty value returns
    // that empty value, not def.
    for (const auto& [name, value] : pairs)
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return value;
    return def;
}

int IntegerValue(const QList<QPair<QString, QString>>& pairs, const char* key, int def)
{
    int v = 0;
    // A missing key gives empty text, which is no number, so it ends in def just as "POPPort=abc"
    // does.
    return ParseIniInteger(Value(pairs, key), &v) ? v : def;
}

MailAccount AccountFrom(const QString& section, const QList<QPair<QString, QString>>& pairs)
{
    MailAccount a;
    a.Section = section;
    a.Name = Value(pairs, "name");
    a.Email = Value(pairs, "email");
    a.Pop = Value(pairs, "POP");
    a.PopPort = IntegerValue(pairs, "POPPort", DefaultPopPort);
    a.Smtp = Value(pairs, "SMTP");
    a.Login = Value(pairs, "login");
    a.Password = UnscrambleMailPassword(Value(pairs, "Password"));
    a.Default = IntegerValue(pairs, "Default", 0) != 0;
    return a;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(FindIgnoringCase(path));
    // A file that cannot be opened reads as empty, so Read then returns an account with its
    // Section set and defaults elsewhere.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

MailAccount MailInf::Read(const QString& section) const
{
    return AccountFrom(section, IniSectionPairs(FileBytes(m_path), section));
}

QList<MailAccount> MailInf::ReadAll() const
{
    const QList<IniSectionRead> sections = IniAllSections(FileBytes(m_path));
    // Sections of one name written twice count as one, as for Read.
    QHash<QString, QList<QPair<QString, QString>>> merged;
    // Appending in file order keeps the first value winning: [Home] with login=a and a later
    // [home] with login=b both read as a.
    for (const IniSectionRead& s : sections)
        merged[s.name.toCaseFolded()] += s.pairs;
    QList<MailAccount> accounts;
    accounts.reserve(sections.size());
    // One account per header, each with its own spelling of the name but the merged pairs.
    for (const IniSectionRead& s : sections)
        accounts.append(AccountFrom(s.name, merged.value(s.name.toCaseFolded())));
    return accounts;
}

bool MailInf::WriteKey(const QString& section, const QString& key, const QString& value)
{
    return WriteEntries({{section, key, value}});
}

bool MailInf::WritePassword(const QString& section, const QString& password)
{
    return WriteEntries({PasswordEntry(section, password)});
}

IniEntry MailInf::PasswordEntry(const QString& section, const QString& password)
{
    // Trimming comes before scrambling, since blanks could no longer be recognised in the stored
    // numbers.
    return {section, QStringLiteral("Password"), EncodePassword(password.trimmed())};
}

bool MailInf::WriteEntries(const QList<IniEntry>& entries)
{
    // The replacement is owner-only before a byte is written, also on the file's first write.
    return IniFile(m_path, FileAccess::OwnerOnly).writeEntries(entries);
}

bool MailInf::EraseAccount(const QString& section)
{
    return IniFile(m_path, FileAccess::OwnerOnly).eraseSection(section);
}

} // namespace orvik
