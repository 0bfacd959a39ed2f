#include "store.h"

#include <QDir>
#include <sqlite3.h>

namespace service {

// One prepared statement; values are always bound, never spliced into the text.
class Store::Statement {
public:
    // A failed prepare stays visible as a null m_stmt: binds are then skipped and step() gives
    // SQLITE_ERROR, so callers need to check only the result of step() or run().
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }

    Statement& bind(int index, qint64 value)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement& bind(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because utf8 is
        // destroyed when this method returns, before step() runs.
        if (m_stmt)
            sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int index, const QByteArray& value)
    {
        // A zero-length blob must still be a blob, not NULL.
        if (m_stmt)
            sqlite3_bind_blob(m_stmt, index, value.isEmpty() ? "" : value.constData(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // For statements that return no rows; a SELECT that finds something gives SQLITE_ROW and would
    // count as a failure.
    bool run() { return step() == SQLITE_DONE; }

    // Column readers count from 0, while bind() counts from 1, and they need a step() that has
    // just returned SQLITE_ROW.
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        // The text call comes first because it may convert the value to UTF-8, and
        // sqlite3_column_bytes then gives the length of that form. The pointer lasts only until
        // the next step, hence the copy.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    QByteArray blob(int column) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

namespace {

// Decides when two names are the same: " Alice " and "ALICE" both become "alice". The result is
// stored in name_key, so after a change here existing rows could sit under keys that lookups no
// longer produce.
QString nameKey(const QString& name) { return name.trimmed().toLower(); }

// The order is a contract with findAccount(), which reads by position: id is 0, first_name 3, lang
// 13 and pass_iterations 16. A column added in the middle shifts the indexes after it.
constexpr const char* kAccountColumns =
    "id, name, disabled, first_name, last_name, email, phone, address, city, state, zip, "
    "partner, public_key, lang, pass_salt, pass_digest, pass_iterations";

} // namespace

Store::Store() = default;

Store::~Store()
{
    if (m_db)
        sqlite3_close(m_db);
}

// Call it right after the failing SQLite call, since sqlite3_errmsg describes the latest one. It
// returns false so that callers can write run() || fail(...).
bool Store::fail(const char* what)
{
    m_error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                           m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                                : QStringLiteral("no database"));
    return false;
}

bool Store::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = QString::fromUtf8(message ? message : "error");
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool Store::open(const QString& dataDir, QString* error)
{
    auto report = [&](const QString& text) {
        m_error = text;
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(dataDir))
        return report(QStringLiteral("cannot create the data folder %1").arg(dataDir));
    const QByteArray path = QDir(dataDir).filePath(QStringLiteral("service.db")).toLocal8Bit();
    // A failed open normally still yields a handle, so fail() can read its message and the
    // destructor closes it.
    if (sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("open");
        return report(m_error);
    }
    // The account command and a running service may share the file.
    sqlite3_busy_timeout(m_db, 5000);
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("PRAGMA foreign_keys=ON") || !migrate())
        return report(m_error);
    return true;
}

bool Store::migrate()
{
    // Runs on every open, with the write lock taken at BEGIN so that two starting processes take
    // turns. IF NOT EXISTS leaves an existing table as it is, so a column added to this text
    // reaches only new files. AUTOINCREMENT keeps note ids rising and never reused, which gives
    // takeNotes() its arrival order.
    return exec("BEGIN IMMEDIATE") &&
           exec("CREATE TABLE IF NOT EXISTS accounts("
                " id INTEGER PRIMARY KEY,"
                " name TEXT NOT NULL,"
                " name_key TEXT NOT NULL UNIQUE,"
                " pass_salt BLOB NOT NULL,"
                " pass_digest BLOB NOT NULL,"
                " pass_iterations INTEGER NOT NULL,"
                " disabled INTEGER NOT NULL DEFAULT 0,"
                " first_name TEXT, last_name TEXT, email TEXT, phone TEXT, address TEXT,"
                " city TEXT, state TEXT, zip TEXT, partner TEXT, public_key TEXT, lang TEXT,"
                " created_at INTEGER NOT NULL)") &&
           exec("CREATE TABLE IF NOT EXISTS presence("
                " account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
                " address TEXT NOT NULL,"
                " peer TEXT NOT NULL,"
                " public_key TEXT, version TEXT, ras_type TEXT,"
                " updated_at INTEGER NOT NULL)") &&
           exec("CREATE INDEX IF NOT EXISTS presence_peer ON presence(peer)") &&
           exec("CREATE TABLE IF NOT EXISTS notes("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " recipient_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                " sender TEXT NOT NULL,"
                " message BLOB NOT NULL,"
                " link BLOB NOT NULL,"
                " received_at INTEGER NOT NULL)") &&
           exec("CREATE INDEX IF NOT EXISTS notes_recipient ON notes(recipient_id, id)") &&
           exec("COMMIT");
}

std::optional<Account> Store::findAccount(const QString& name)
{
    const QByteArray sql =
        QByteArray("SELECT ") + kAccountColumns + " FROM accounts WHERE name_key = ?1";
    Statement s(m_db, sql.constData());
    s.bind(1, nameKey(name));
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    Account a;
    a.id = s.integer(0);
    a.name = s.text(1);
    a.disabled = s.integer(2) != 0;
    // Filled in the member order of AccountProfile. All eleven are strings, so a swapped pair
    // would still compile.
    a.profile = {s.text(3), s.text(4), s.text(5), s.text(6), s.text(7), s.text(8),
                 s.text(9), s.text(10), s.text(11), s.text(12), s.text(13)};
    a.password.salt = s.blob(14);
    a.password.digest = s.blob(15);
    a.password.iterations = static_cast<int>(s.integer(16));
    return a;
}

Store::AddResult Store::addAccount(const QString& name, const QByteArray& scrambledPassword,
                                   const AccountProfile& p, qint64 now)
{
    const PasswordDigest digest = MakeDigest(scrambledPassword);
    // The UNIQUE name_key decides whether the name is free, so two processes adding the same name
    // cannot both succeed, as they might after a separate lookup. The disabled column is left out
    // and takes its default of 0.
    Statement s(m_db,
                "INSERT INTO accounts(name, name_key, pass_salt, pass_digest, pass_iterations,"
                " first_name, last_name, email, phone, address, city, state, zip, partner,"
                " public_key, lang, created_at)"
                " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
                " ?17)");
    s.bind(1, name.trimmed()).bind(2, nameKey(name));
    s.bindBlob(3, digest.salt).bindBlob(4, digest.digest).bind(5, qint64(digest.iterations));
    s.bind(6, p.firstName).bind(7, p.lastName).bind(8, p.email).bind(9, p.phone);
    s.bind(10, p.address).bind(11, p.city).bind(12, p.state).bind(13, p.zip);
    s.bind(14, p.partner).bind(15, p.publicKey).bind(16, p.lang).bind(17, now);
    const int rc = s.step();
    if (rc == SQLITE_DONE)
        return AddResult::Added;
    if (rc == SQLITE_CONSTRAINT)
        return AddResult::Duplicate;
    fail("add account");
    return AddResult::Failed;
}

bool Store::setDisabled(qint64 accountId, bool disabled)
{
    // Both writes share one transaction, so other connections never see the account disabled but
    // still present. An id that matches no row also ends in success.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    Statement s(m_db, "UPDATE accounts SET disabled = ?1 WHERE id = ?2");
    s.bind(1, qint64(disabled ? 1 : 0)).bind(2, accountId);
    bool ok = s.run();
    // A disabled user is offline at once.
    if (ok && disabled) {
        Statement p(m_db, "DELETE FROM presence WHERE account_id = ?1");
        p.bind(1, accountId);
        ok = p.run();
    }
    if (!ok) {
        // The message is read before ROLLBACK, which would replace it.
        fail("disable");
        exec("ROLLBACK");
        return false;
    }
    return exec("COMMIT");
}

bool Store::updateAccount(qint64 accountId, const std::optional<QString>& email,
                          const std::optional<QString>& phone,
                          const std::optional<QString>& publicKey,
                          const std::optional<QByteArray>& newScrambledPassword)
{
    // One statement, so the change is all or nothing.
    Statement s(m_db,
                "UPDATE accounts SET"
                " email = CASE WHEN ?1 THEN ?2 ELSE email END,"
                " phone = CASE WHEN ?3 THEN ?4 ELSE phone END,"
                " public_key = CASE WHEN ?5 THEN ?6 ELSE public_key END,"
                " pass_salt = CASE WHEN ?7 THEN ?8 ELSE pass_salt END,"
                " pass_digest = CASE WHEN ?7 THEN ?9 ELSE pass_digest END,"
                " pass_iterations = CASE WHEN ?7 THEN ?10 ELSE pass_iterations END"
                " WHERE id = ?11");
    // Each optional becomes a flag and a value: an empty email binds 1 and "" and clears the
    // column, while an absent one binds 0 and keeps it. The three password columns share flag ?7,
    // because a digest is usable only with the salt and iterations it was made with.
    s.bind(1, qint64(email.has_value())).bind(2, email.value_or(QString()));
    s.bind(3, qint64(phone.has_value())).bind(4, phone.value_or(QString()));
    s.bind(5, qint64(publicKey.has_value())).bind(6, publicKey.value_or(QString()));
    PasswordDigest digest;
    if (newScrambledPassword)
        digest = MakeDigest(*newScrambledPassword);
    s.bind(7, qint64(newScrambledPassword.has_value()));
    s.bindBlob(8, digest.salt).bindBlob(9, digest.digest).bind(10, qint64(digest.iterations));
    s.bind(11, accountId);
    return s.run() || fail("update account");
}

QList<AccountListing> Store::listAccounts()
{
    QList<AccountListing> out;
    // An account has at most one presence row, so the join yields one row per account. Notes are
    // counted in a subquery, since joining them too would repeat the account for each note.
    Statement s(m_db,
                "SELECT a.name, a.disabled, p.address, p.peer, p.updated_at,"
                " (SELECT COUNT(*) FROM notes n WHERE n.recipient_id = a.id)"
                " FROM accounts a LEFT JOIN presence p ON p.account_id = a.id"
                " ORDER BY a.name_key");
    while (s.step() == SQLITE_ROW) {
        AccountListing l;
        l.name = s.text(0);
        l.disabled = s.integer(1) != 0;
        if (!s.isNull(2))
            l.presence = Presence{s.text(2), s.text(3), s.integer(4)};
        l.waitingNotes = static_cast<int>(s.integer(5));
        out.append(l);
    }
    return out;
}

bool Store::setPresence(qint64 accountId, const QString& address, const QString& peer,
                        const QString& publicKey, const QString& version,
                        const QString& rasType, qint64 now)
{
    // A second log-in overwrites the account's row; "excluded" names the values that could not be
    // inserted.
    Statement s(m_db,
                "INSERT INTO presence(account_id, address, peer, public_key, version, ras_type,"
                " updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                " ON CONFLICT(account_id) DO UPDATE SET address = excluded.address,"
                " peer = excluded.peer, public_key = excluded.public_key,"
                " version = excluded.version, ras_type = excluded.ras_type,"
                " updated_at = excluded.updated_at");
    s.bind(1, accountId).bind(2, address).bind(3, peer).bind(4, publicKey);
    s.bind(5, version).bind(6, rasType).bind(7, now);
    return s.run() || fail("set presence");
}

bool Store::refreshPresence(qint64 accountId, const QString& address, const QString& publicKey,
                            qint64 now)
{
    // Touches only an existing row, so a refresh cannot put an account online. The peer, version
    // and ras_type columns keep what setPresence() stored.
    Statement s(m_db,
                "UPDATE presence SET address = ?1, public_key = ?2, updated_at = ?3"
                " WHERE account_id = ?4");
    s.bind(1, address).bind(2, publicKey).bind(3, now).bind(4, accountId);
    if (!s.run())
        return fail("refresh presence");
    // An UPDATE that matches nothing still succeeds, so the number of changed rows has to tell
    // whether there was a presence.
    return sqlite3_changes(m_db) > 0;
}

std::optional<Presence> Store::presence(qint64 accountId)
{
    Statement s(m_db, "SELECT address, peer, updated_at FROM presence WHERE account_id = ?1");
    s.bind(1, accountId);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return Presence{s.text(0), s.text(1), s.integer(2)};
}

void Store::clearPresence(qint64 accountId)
{
    Statement s(m_db, "DELETE FROM presence WHERE account_id = ?1");
    s.bind(1, accountId);
    s.run();
}

bool Store::isPeerOfAnyEnabledAccount(const QString& peer)
{
    // Peers are compared as exact text, so the caller must pass the address in the form given to
    // setPresence().
    Statement s(m_db,
                "SELECT 1 FROM presence p JOIN accounts a ON a.id = p.account_id"
                " WHERE p.peer = ?1 AND a.disabled = 0 LIMIT 1");
    s.bind(1, peer);
    return s.step() == SQLITE_ROW;
}

bool Store::addNote(qint64 recipientId, const QString& from, const QByteArray& message,
                    const QByteArray& link, qint64 now)
{
    Statement s(m_db,
                "INSERT INTO notes(recipient_id, sender, message, link, received_at)"
                " VALUES(?1, ?2, ?3, ?4, ?5)");
    // Message and link go in as blobs because they may hold bytes such as a lone 0xB6, which is
    // not valid UTF-8. The insert commits by itself, so true means the note is already stored.
    s.bind(1, recipientId).bind(2, from).bindBlob(3, message).bindBlob(4, link).bind(5, now);
    return s.run() || fail("add note");
}

std::optional<QList<StoredNote>> Store::takeNotes(qint64 recipientId)
{
    // Taking the write lock before the SELECT means that no note can arrive between reading and
    // deleting, and that two callers cannot receive the same one.
    if (!exec("BEGIN IMMEDIATE"))
        return std::nullopt;
    QList<StoredNote> notes;
    bool ok = true;
    {
        Statement s(m_db,
                    "SELECT id, sender, message, link, received_at FROM notes"
                    " WHERE recipient_id = ?1 ORDER BY id");
        s.bind(1, recipientId);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            notes.append({s.integer(0), s.text(1), s.blob(2), s.blob(3), s.integer(4)});
        // Any end other than SQLITE_DONE means the list may be incomplete, and the delete below
        // must then not run, as it could remove notes that were never read.
        ok = rc == SQLITE_DONE;
    }
    if (ok && !notes.isEmpty()) {
        // With ids 3, 5 and 9 read, this removes the recipient's notes up to 9. When none are
        // waiting the delete is skipped and the caller gets an empty list, which is distinct from
        // nullopt.
        Statement d(m_db, "DELETE FROM notes WHERE recipient_id = ?1 AND id <= ?2");
        d.bind(1, recipientId).bind(2, notes.last().id);
        ok = d.run();
    }
    // Notes are handed out only after COMMIT succeeds; otherwise ROLLBACK keeps them for a later
    // call.
    if (!ok || !exec("COMMIT")) {
        fail("take notes");
        exec("ROLLBACK");
        return std::nullopt;
    }
    return notes;
}

int Store::countNotes(qint64 recipientId)
{
    Statement s(m_db, "SELECT COUNT(*) FROM notes WHERE recipient_id = ?1");
    s.bind(1, recipientId);
    return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : 0;
}

} // namespace service
