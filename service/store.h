#pragma once
// The service's lasting state in one SQLite file: accounts, each user's presence (the address
// of the last log-in or refresh) and the eNotes waiting for their recipient. Every change is
// one committed transaction before the caller answers, and the journal is a write-ahead log
// with full syncs, so a reply the client saw is never undone by a kill or a crash.
// Statements are prepared with bound values only.
#include "password.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

namespace service {

struct AccountProfile {
    QString firstName, lastName, email, phone, address, city, state, zip, partner, publicKey, lang;
};

struct Account {
    qint64 id = 0;
    QString name; // as registered
    bool disabled = false;
    AccountProfile profile;
    PasswordDigest password;
};

struct Presence {
    QString address;  // the address buddies connect to
    QString peer;     // the network address the log-in or refresh came from
    qint64 updatedAt = 0;
};

struct StoredNote {
    qint64 id = 0;
    QString from;
    QByteArray message; // bytes as received
    QByteArray link;    // the link field as received: link, 0xB6, sender's date and time
    qint64 receivedAt = 0;
};

struct AccountListing {
    QString name;
    bool disabled = false;
    std::optional<Presence> presence;
    int waitingNotes = 0;
};

class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates <dataDir>/service.db (making dataDir when missing).
    bool open(const QString& dataDir, QString* error);
    QString lastError() const { return m_error; }

    // Names compare without regard to case.
    std::optional<Account> findAccount(const QString& name);

    enum class AddResult { Added, Duplicate, Failed };
    AddResult addAccount(const QString& name, const QByteArray& scrambledPassword,
                         const AccountProfile& profile, qint64 now);
    bool setDisabled(qint64 accountId, bool disabled);
    // Empty optionals keep the stored value.
    bool updateAccount(qint64 accountId, const std::optional<QString>& email,
                       const std::optional<QString>& phone,
                       const std::optional<QString>& publicKey,
                       const std::optional<QByteArray>& newScrambledPassword);
    QList<AccountListing> listAccounts();

    bool setPresence(qint64 accountId, const QString& address, const QString& peer,
                     const QString& publicKey, const QString& version, const QString& rasType,
                     qint64 now);
    // Moves an existing presence to a new address; false when the account has none.
    bool refreshPresence(qint64 accountId, const QString& address, const QString& publicKey,
                         qint64 now);
    std::optional<Presence> presence(qint64 accountId);
    void clearPresence(qint64 accountId);
    bool isPeerOfAnyEnabledAccount(const QString& peer);

    bool addNote(qint64 recipientId, const QString& from, const QByteArray& message,
                 const QByteArray& link, qint64 now);
    // Removes and returns the waiting notes, oldest first, in one transaction: nothing when the
    // transaction failed (the notes then stay).
    std::optional<QList<StoredNote>> takeNotes(qint64 recipientId);
    int countNotes(qint64 recipientId);

private:
    class Statement;
    bool exec(const char* sql);
    bool migrate();
    bool fail(const char* what);

    sqlite3* m_db = nullptr;
    QString m_error;
};

} // namespace service
