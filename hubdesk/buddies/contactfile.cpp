/*
 * Keeps one contact's settings as keys in a single section of an ini file in the user's folder.
 * The object holds just the path, and each read or write opens the file anew through it. A name
 * that cannot be a file name gives an empty path, on which reads return their default and writes
 * return false. A summary takes the flags from one pass over the section's pairs, and member lists
 * are converted to and from comma-separated text.
 */
#include "contactfile.h"

#include "buddyname.h"
#include "folders.h"
#include "inifile.h"

#include <QFileInfo>

namespace hubdesk {

QString ContactFilePath(const QString& userFolder, const QString& name)
{
    // The name is tested before it is joined, so one with a slash cannot lead out of the user's
    // folder.
    if (!IsSafeFileName(name) || userFolder.isEmpty())
        return {};
    return orvik::JoinPath(userFolder, name + QLatin1String(ContactFileExtension));
}

ContactFile::ContactFile(const QString& path)
    : m_path(path)
{
}

ContactFile::ContactFile(const QString& userFolder, const QString& name)
    : m_path(ContactFilePath(userFolder, name))
{
}

bool ContactFile::exists() const
{
    // A directory of that name does not count as a contact.
    return !m_path.isEmpty() && QFileInfo(orvik::FindIgnoringCase(m_path)).isFile();
}

QString ContactFile::readString(const QString& key, const QString& def) const
{
    if (m_path.isEmpty())
        return def;
    return orvik::IniFile(m_path).readString(QLatin1String(ContactKey::Section), key, def);
}

bool ContactFile::readBool(const QString& key) const
{
    if (m_path.isEmpty())
        return false;
    return orvik::IniFile(m_path).readBool(QLatin1String(ContactKey::Section), key, false);
}

bool ContactFile::writeString(const QString& key, const QString& value)
{
    if (m_path.isEmpty())
        return false;
    return orvik::IniFile(m_path).writeString(QLatin1String(ContactKey::Section), key, value);
}

bool ContactFile::writeBool(const QString& key, bool value)
{
    if (m_path.isEmpty())
        return false;
    return orvik::IniFile(m_path).writeBool(QLatin1String(ContactKey::Section), key, value);
}

ContactFile::Summary ContactFile::summary() const
{
    if (m_path.isEmpty())
        return {};
    return summaryOf(orvik::IniFile(m_path).readSectionPairs(QLatin1String(ContactKey::Section)));
}

ContactFile::Summary ContactFile::summaryOf(QByteArrayView bytes)
{
    return summaryOf(orvik::IniSectionPairs(bytes, QLatin1String(ContactKey::Section)));
}

ContactFile::Summary ContactFile::summaryOf(const QList<QPair<QString, QString>>& pairs)
{
    Summary s;
    // The first value of each key wins, across repeated [Friend] sections, as when each key
    // is read on its own.
    bool seenGroup = false, seenBlock = false, seenIgnore = false, seenDirect = false, seenOnline = false;
    for (const auto& [key, value] : pairs) {
        // (A named reference: clang 14 cannot capture a structured binding.)
        const QString& field = key;
        const auto is = [&field](const char* name) {
            return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        // The seen flag is part of each condition, so a repeated key matches no branch and is
        // dropped: Block=1 followed by Block=0 leaves blocked true.
        if (!seenGroup && is(ContactKey::IsGroup)) {
            seenGroup = true;
            s.isGroup = ContactBool(value);
        } else if (!seenBlock && is(ContactKey::Block)) {
            seenBlock = true;
            s.blocked = ContactBool(value);
        } else if (!seenIgnore && is(ContactKey::IgnoreMessages)) {
            seenIgnore = true;
            s.ignoreMessages = ContactBool(value);
        } else if (!seenDirect && is(ContactKey::DirectConnect)) {
            seenDirect = true;
            s.directConnect = value;
        } else if (!seenOnline && is(ContactKey::Online)) {
            seenOnline = true;
            // Compared as text, unlike the flags above: 0 marks the contact offline, but 00 does
            // not.
            s.markedOffline = value == QLatin1String("0");
        }
    }
    return s;
}

// A boolean key as the settings files read it: any number but 0 is true, anything else false.
bool ContactBool(const QString& value)
{
    int number = 0;
    return orvik::ParseIniInteger(value, &number) && number != 0;
}

QString JoinMembers(const QStringList& names)
{
    QString out;
    // A comma follows the last name too: ann and bob give "ann,bob,", and an empty list gives an
    // empty string.
    for (const QString& name : names)
        out += name + ',';
    return out;
}

QStringList SplitMembers(const QString& members)
{
    QStringList names;
    QString current;
    for (QChar c : members) {
        // Blanks and control characters separate names as commas do, and empty pieces are skipped:
        // "ann, bob,,cy" gives ann, bob and cy.
        if (c == ',' || c.unicode() <= ' ') {
            if (!current.isEmpty())
                names.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Text that does not end in a separator still has its last name waiting here.
    if (!current.isEmpty())
        names.append(current);
    return names;
}

} // namespace hubdesk
