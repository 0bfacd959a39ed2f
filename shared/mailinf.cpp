#include "mailinf.h"

#include "folders.h"
#include "inifile.h"
#include "scramble.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

namespace {
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString MailAccountFile(const QString& user)
{
    // UserFolder("") is "my friends/" itself.
    return JoinPath(UserFolder(user), QStringLiteral("mail"), QStringLiteral("mail.inf"));
}

QString UnscrambleMailPassword(const QString& stored)
{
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

MailAccount MailInf::Read(const QString& section) const
{
    const IniFile ini(m_path);
    MailAccount a;
    a.Section = section;
    a.Name = ini.readString(section, QStringLiteral("name"));
    a.Email = ini.readString(section, QStringLiteral("email"));
    a.Pop = ini.readString(section, QStringLiteral("POP"));
    a.PopPort = ini.readInteger(section, QStringLiteral("POPPort"), DefaultPopPort);
    a.Smtp = ini.readString(section, QStringLiteral("SMTP"));
    a.Login = ini.readString(section, QStringLiteral("login"));
    a.Password = UnscrambleMailPassword(ini.readString(section, QStringLiteral("Password")));
    a.Default = ini.readBool(section, QStringLiteral("Default"), false);
    return a;
}

bool MailInf::MakeOwnerOnly()
{
    const QString target = FindIgnoringCase(m_path);
    if (!QFileInfo::exists(target)) {
        // Created empty and owner-only before anything is written into it, so no password
        // is ever readable by others, not even for a moment.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    return QFile::setPermissions(target, OwnerOnly);
}

bool MailInf::WriteKey(const QString& section, const QString& key, const QString& value)
{
    if (!MakeOwnerOnly())
        return false;
    // The ini layer replaces the file atomically and keeps the old file's mode.
    const bool ok = IniFile(m_path).writeString(section, key, value);
    return MakeOwnerOnly() && ok;
}

bool MailInf::WritePassword(const QString& section, const QString& password)
{
    return WriteKey(section, QStringLiteral("Password"), EncodePassword(password.trimmed()));
}

bool MailInf::EraseAccount(const QString& section)
{
    return IniFile(m_path).eraseSection(section);
}

} // namespace orvik
