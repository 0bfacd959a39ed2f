#pragma once
// The contact file: <per-user folder><name>.cnt, an ini file with the one section [Friend].
// Section and key names are compared without case; booleans are written 1 and 0 and read as
// true for any number but 0; a missing file or key reads as its default.
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace hubdesk {

namespace ContactKey {
inline constexpr const char* Section = "Friend";
inline constexpr const char* UserID = "UserID";
inline constexpr const char* UserRef = "UserRef";
inline constexpr const char* Email = "email";
inline constexpr const char* DirectConnect = "DirectConnect";
inline constexpr const char* AutoAns = "AutoAns";
inline constexpr const char* AutoReject = "AutoReject";
inline constexpr const char* IgnoreMessages = "IgnoreMessages";
inline constexpr const char* Float = "float";
inline constexpr const char* Online = "online";
inline constexpr const char* IsGroup = "isGroup";
inline constexpr const char* Members = "members";
inline constexpr const char* Block = "BLOCK";
} // namespace ContactKey

inline constexpr const char* ContactFileExtension = ".cnt";

// The path of name's contact file in userFolder; empty when the name cannot be a file name
// (IsSafeFileName), so no such name ever reaches a path.
QString ContactFilePath(const QString& userFolder, const QString& name);

class ContactFile {
public:
    // An empty path reads as defaults and refuses every write.
    explicit ContactFile(const QString& path);
    ContactFile(const QString& userFolder, const QString& name);

    QString path() const { return m_path; }
    bool exists() const;

    // Any key of [Friend]; a key not yet in the file is written as spelled here.
    QString readString(const QString& key, const QString& def = {}) const;
    bool readBool(const QString& key) const;
    bool writeString(const QString& key, const QString& value);
    bool writeBool(const QString& key, bool value);

    QString userId() const { return readString(ContactKey::UserID); }
    bool setUserId(const QString& v) { return writeString(ContactKey::UserID, v); }
    QString userRef() const { return readString(ContactKey::UserRef); }
    bool setUserRef(const QString& v) { return writeString(ContactKey::UserRef, v); }
    QString email() const { return readString(ContactKey::Email); }
    bool setEmail(const QString& v) { return writeString(ContactKey::Email, v); }
    QString directConnect() const { return readString(ContactKey::DirectConnect); }
    bool setDirectConnect(const QString& v) { return writeString(ContactKey::DirectConnect, v); }
    bool autoAns() const { return readBool(ContactKey::AutoAns); }
    bool setAutoAns(bool v) { return writeBool(ContactKey::AutoAns, v); }
    bool autoReject() const { return readBool(ContactKey::AutoReject); }
    bool setAutoReject(bool v) { return writeBool(ContactKey::AutoReject, v); }
    bool ignoreMessages() const { return readBool(ContactKey::IgnoreMessages); }
    bool setIgnoreMessages(bool v) { return writeBool(ContactKey::IgnoreMessages, v); }
    // float is always written as 1 and never read.
    bool setFloat() { return writeBool(ContactKey::Float, true); }
    bool online() const { return readBool(ContactKey::Online); }
    bool setOnline(bool v) { return writeBool(ContactKey::Online, v); }
    bool isGroup() const { return readBool(ContactKey::IsGroup); }
    bool setIsGroup(bool v) { return writeBool(ContactKey::IsGroup, v); }
    QString members() const { return readString(ContactKey::Members); }
    bool setMembers(const QString& v) { return writeString(ContactKey::Members, v); }
    bool blocked() const { return readBool(ContactKey::Block); }
    bool setBlocked(bool v) { return writeBool(ContactKey::Block, v); }

    // The keys a load looks at, from one read of the file (a folder may hold thousands).
    struct Summary {
        bool isGroup = false;
        bool blocked = false;
        bool ignoreMessages = false;
        QString directConnect;
        bool markedOffline = false; // online is already 0
    };
    Summary summary() const;
    // The same from the file's bytes, or from its [Friend] keys, for a caller that read it.
    static Summary summaryOf(QByteArrayView bytes);
    static Summary summaryOf(const QList<QPair<QString, QString>>& pairs);

private:
    QString m_path;
};

// A value read as a boolean: true for any number but 0, false for text that is no number.
bool ContactBool(const QString& value);

// A group's member list as written: every name followed by ",".
QString JoinMembers(const QStringList& names);
// A member list read back as a comma text: split at commas and blanks; empty pieces (the
// one after the closing comma among them) are no members.
QStringList SplitMembers(const QString& members);

} // namespace hubdesk
