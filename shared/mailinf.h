#pragma once
// mail.inf: the user's mail accounts, kept by the mail program and read (and, after a refused
// log-in, written) by the main client's mail check. One section per account, named by the
// account's friendly name; keys compared without case. Passwords are stored scrambled, which
// anyone can reverse, so the file is kept readable by its owner only.
#include "inifile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvik {

// <Windows folder>/my friends/<user>/mail/mail.inf. With no user the folder mail lies directly
// inside my friends.
QString MailAccountFile(const QString& user);

// The default ports every account is written with.
inline constexpr int DefaultPopPort = 110;
inline constexpr int DefaultSmtpPort = 25;

struct MailAccount {
    QString Section;
    QString Name;      // name: the user's name on outgoing mail
    QString Email;     // email
    QString Pop;       // POP: incoming server
    int PopPort = DefaultPopPort;
    QString Smtp;      // SMTP: outgoing server
    QString Login;     // Login
    QString Password;  // unscrambled; empty when the stored form does not unscramble
    bool Default = false;
};

class MailInf {
public:
    explicit MailInf(const QString& path);

    const QString& path() const { return m_path; }
    bool exists() const;

    // Section names in file order.
    QStringList Accounts() const;
    bool HasAccount(const QString& section) const; // ignoring case
    MailAccount Read(const QString& section) const;
    // Every section in file order, as Read reads each, from one read of the file.
    QList<MailAccount> ReadAll() const;

    // One key of one section. Every write leaves the file readable by its owner only, also
    // when it is created by this write. False when the file could not be written.
    bool WriteKey(const QString& section, const QString& key, const QString& value);
    // Stores the scrambled form of the trimmed password; its letter case is kept.
    bool WritePassword(const QString& section, const QString& password);
    // Several keys, of one account or of several, in one replace of the file: a reader sees
    // all of them or none. False when the file could not be written or a name is refused.
    bool WriteEntries(const QList<IniEntry>& entries);
    // The Password entry for WriteEntries, as WritePassword stores it.
    static IniEntry PasswordEntry(const QString& section, const QString& password);
    bool EraseAccount(const QString& section);

private:
    QString m_path;
};

// The stored Password in plain text, or empty when it does not unscramble.
QString UnscrambleMailPassword(const QString& stored);

} // namespace orvik
