/*
 * Answers one parsed request at a time: handle picks a page by its lower-cased path or passes the
 * request on to the content host. A page checks its required keys, then whether the caller may
 * ask, then uses the store or the translator and turns the outcome into a reply. Pages that carry
 * a password go through authenticate, while lookup, refresh and noteIn rest on the caller's
 * address that an earlier login gave to the store. Names and profile fields are decoded to QString
 * on the way in and encoded again on the way out; passwords, messages and links stay bytes.
 */
#include "service.h"

#include "ansi.h"
#include "username.h"
#include "translator.h"

#include <QDateTime>

namespace service {
namespace {

// IsValidUserName refuses this byte, so a registered name cannot add a field to a reply line.
constexpr char kSeparator = '\xB6';

Reply text(const QByteArray& body, int status = 200)
{
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

Reply word(const QByteArray& w) { return text(w + "\r\n"); }
Reply badRequest() { return text("bad request\r\n", 400); }
Reply forbidden() { return text("forbidden\r\n", 403); }
Reply notFound() { return text("not found\r\n", 404); }
Reply unavailable() { return text("service unavailable\r\n", 503); }

// Trims as the clients trim: every byte up to and including the blank, at both ends.
QByteArray trimBytes(const QByteArray& v)
{
    // The unsigned casts keep bytes above 0x7F, negative where char is signed, from being trimmed
    // as control bytes. A value of blanks only comes out empty.
    qsizetype start = 0;
    qsizetype end = v.size();
    while (start < end && static_cast<unsigned char>(v[start]) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(v[end - 1]) <= 0x20)
        --end;
    return v.mid(start, end - start);
}

// An absent key and an empty value both give an empty string; pages that must tell them apart ask
// has() first.
QString field(const Query& q, const char* key) { return orvik::Ansi::decode(trimBytes(q.value(key))); }

// The reply lines of a note must stay one line each: a line break that slipped through
// becomes the suite's own line-break mark, as the clients write it.
QByteArray oneLine(QByteArray v)
{
    // The pair must go first: replacing single bytes first would turn one CR LF into two marks.
    v.replace("\r\n", "\xB7");
    v.replace('\r', '\xB7');
    v.replace('\n', '\xB7');
    return v;
}

// A usable address the client reported, else the address it called from.
QString reportedAddress(const Query& q, const QString& peer)
{
    // A missing key or text that is no address gives a null QHostAddress, and the two "any"
    // addresses name no machine that others could reach, so these cases fall back to the peer.
    const QHostAddress reported(field(q, "IPAddress"));
    if (reported.isNull() || reported == QHostAddress::AnyIPv4 || reported == QHostAddress::AnyIPv6)
        return peer;
    return Service::addressText(reported);
}

bool isValidEmail(const QString& email) { return email.contains('@') && email.contains('.'); }

} // namespace

bool IsValidUserName(const QString& name)
{
    static const QString kForbidden = QStringLiteral(" #\\/:*?\"'<>|=");
    // The suite's own rule first: no comma (it splits the peer line) and not dots only (".."
    // would name a folder above "my friends" on the client).
    if (!orvik::IsValidUserName(name) || name.size() > 20)
        return false;
    for (QChar c : name) {
        // The markers are byte values on the wire, so the test is made on the code page byte and
        // not on the Unicode character.
        const int b = orvik::Ansi::byteFor(c);
        if (b < 0x20 || b == 0x7F || kForbidden.contains(c))
            return false;
        switch (b) {
        case 0xB6: case 0xB7: case 0xBF: case 0xEE: case 0xEF:
        case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The store is held by reference and must outlive this object; the content host and the options
// are kept as members.
Service::Service(Store& store, ContentHost content, ServiceOptions options)
    : m_store(store), m_content(std::move(content)), m_options(std::move(options))
{
}

qint64 Service::now() const
{
    // Presence stamps and their expiry both take the time from here, so a test clock moves them
    // together.
    return m_options.now ? m_options.now() : QDateTime::currentSecsSinceEpoch();
}

QString Service::addressText(const QHostAddress& address)
{
    bool isV4 = false;
    // An IPv4-mapped IPv6 address becomes its dotted quad. Peers are compared as text later, so
    // one machine must come out the same whichever socket type it arrived on.
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool Service::isPresent(const Presence& p) const
{
    // The limit is inclusive: with 10800 seconds, a stamp of 1000 still counts at 11800 and no
    // longer at 11801.
    return now() - p.updatedAt <= m_options.presenceSeconds;
}

Reply Service::handle(const RequestHead& request, const QHostAddress& peerAddress,
                      const QByteArray& linkHost)
{
    // Only the page match ignores case; the content host gets the path with its case kept.
    const QByteArray path = request.path.toLower();
    static const QList<QByteArray> kPages = {"/login.asp",   "/register.asp", "/modify.asp",
                                             "/lookup.asp",  "/refresh.asp",  "/notein.asp",
                                             "/getnotes.asp", "/translate.asp",
                                             "/iprequest.asp"};
    if (!kPages.contains(path)) {
        if (request.method != "GET" && request.method != "HEAD")
            return text("method not allowed\r\n", 405);
        return m_content.serve(request.path, linkHost);
    }
    // The pages change state, so only a plain GET reaches them.
    if (request.method != "GET")
        return text("method not allowed\r\n", 405);

    const QString peer = addressText(peerAddress);
    const Query q = Query::parse(request.rawQuery);
    if (path == "/login.asp")
        return login(q, peer);
    if (path == "/register.asp")
        return registerAccount(q);
    if (path == "/modify.asp")
        return modify(q);
    if (path == "/lookup.asp")
        return lookup(q, peer);
    if (path == "/refresh.asp")
        return refresh(q, peer);
    if (path == "/notein.asp")
        return noteIn(q, peer);
    if (path == "/getnotes.asp")
        return getNotes(q);
    if (path == "/translate.asp")
        return translate(q);
    // The one listed page without a branch of its own. A page added to kPages but not to the chain
    // above would be answered from here too.
    return addressRequest(peerAddress);
}

// The reply word starts as "nil", so the early returns leave it so whether a field is empty, the
// user unknown or the password wrong. It still holds "nil" after a success, so callers must look
// at the returned account first.
std::optional<Account> Service::authenticate(const QByteArray& name, const QByteArray& scrambled,
                                             QByteArray* reply)
{
    *reply = "nil";
    const QString user = orvik::Ansi::decode(trimBytes(name));
    // registerAccount and modify trim a password the same way before storing it; a difference here
    // would change the bytes that go into the digest.
    const QByteArray password = trimBytes(scrambled);
    if (user.isEmpty() || password.isEmpty())
        return std::nullopt;
    std::optional<Account> account = m_store.findAccount(user);
    if (!account || !MatchesDigest(password, account->password))
        return std::nullopt;
    // The disabled word only for the right password, so it tells a stranger nothing.
    if (account->disabled) {
        *reply = "disabled";
        return std::nullopt;
    }
    return account;
}

Reply Service::login(const Query& q, const QString& peer)
{
    if (!q.has("Login") || !q.has("Password"))
        return badRequest();
    QByteArray refusal;
    const std::optional<Account> account =
        authenticate(q.value("Login"), q.value("Password"), &refusal);
    if (!account)
        return word(refusal);
    // Two addresses go in: the reported one is what lookup hands out, and peer is what refresh and
    // noteIn compare with later callers.
    if (!m_store.setPresence(account->id, reportedAddress(q, peer), peer, field(q, "publickey"),
                             field(q, "version"), field(q, "RASType"), now()))
        return unavailable();
    return word("success");
}

Reply Service::registerAccount(const Query& q)
{
    if (!q.has("username") || !q.has("password"))
        return badRequest();
    const QString name = field(q, "username");
    const QByteArray password = trimBytes(q.value("password"));
    if (!IsValidUserName(name) || !IsScrambledForm(password))
        return word("failed");
    // Absent profile keys are passed on as empty text; only the name and the password can refuse a
    // registration here.
    AccountProfile p;
    p.firstName = field(q, "firstname");
    p.lastName = field(q, "lastname");
    p.email = field(q, "emailaddress");
    p.phone = field(q, "phonenumber");
    p.address = field(q, "address");
    p.city = field(q, "city");
    p.state = field(q, "state");
    p.zip = field(q, "zip");
    p.partner = field(q, "partner");
    p.publicKey = field(q, "publickey");
    p.lang = field(q, "lang");
    // The card fields ("creditcard..." and the like) are not kept: the clients send only "0".
    switch (m_store.addAccount(name, password, p, now())) {
    case Store::AddResult::Added:
        return word("success");
    case Store::AddResult::Duplicate:
        return word("duplicate");
    case Store::AddResult::Failed:
        break;
    }
    // Keeps the 503 status but answers with the page's own word, so a store failure differs from
    // refused input, which gets "failed" with status 200.
    Reply r = unavailable();
    r.body = "failed\r\n";
    return r;
}

// Each new value is checked before the single updateAccount call, so a refusal leaves the account
// as it was. An optional stays empty where the request gives no new value.
Reply Service::modify(const Query& q)
{
    if (!q.has("userid") || !q.has("password"))
        return badRequest();
    QByteArray refusal;
    const std::optional<Account> account =
        authenticate(q.value("userid"), q.value("password"), &refusal);
    if (!account)
        return word(refusal);

    // The user ID field is shown, never edited: a different one is not a rename.
    const QString modUser = field(q, "mod_userid");
    if (!modUser.isEmpty() && modUser.compare(account->name, Qt::CaseInsensitive) != 0)
        return word("failed");
    std::optional<QString> email;
    if (const QString e = field(q, "mod_useremail"); !e.isEmpty()) {
        if (!isValidEmail(e))
            return word("failed");
        email = e;
    }
    // For the phone and the public key the presence of the key decides: "mod_userphone=" passes on
    // an empty phone, while an empty e-mail or password counts as no change.
    std::optional<QString> phone;
    if (q.has("mod_userphone"))
        phone = field(q, "mod_userphone");
    std::optional<QString> publicKey;
    if (q.has("mod_publickey"))
        publicKey = field(q, "mod_publickey");
    std::optional<QByteArray> password;
    if (const QByteArray p = trimBytes(q.value("mod_userpassword")); !p.isEmpty()) {
        if (!IsScrambledForm(p))
            return word("failed");
        password = p;
    }
    if (!m_store.updateAccount(account->id, email, phone, publicKey, password))
        return unavailable();
    return word("success");
}

Reply Service::lookup(const Query& q, const QString& peer)
{
    const QList<QByteArray> names = q.values("buddy");
    if (names.isEmpty())
        return badRequest();
    // Addresses go only to someone who is logged in himself.
    if (!m_store.isPeerOfAnyEnabledAccount(peer))
        return forbidden();
    QByteArray body;
    QStringList seen;
    for (const QByteArray& raw : names) {
        const QByteArray name = trimBytes(raw);
        const QString user = orvik::Ansi::decode(name);
        // For "buddy=Ann&buddy=ANN" only the first is answered. Names are noted before the store
        // is asked, so repeats of unknown names cost no further reads.
        if (user.isEmpty() || seen.contains(user, Qt::CaseInsensitive))
            continue;
        seen.append(user);
        const std::optional<Account> account = m_store.findAccount(user);
        // Unknown, disabled and absent users are left out alike, so the reply does not tell which
        // case it was.
        if (!account || account->disabled)
            continue;
        const std::optional<Presence> p = m_store.presence(account->id);
        if (!p || !isPresent(*p))
            continue;
        // Repeats the name as the request spelled it, not as the account has it.
        body += name + kSeparator + orvik::Ansi::encode(p->address) + "\r\n";
    }
    // A closing line of our own, so that a reply naming one buddy still has two lines.
    body += "end\r\n";
    return text(body);
}

Reply Service::refresh(const Query& q, const QString& peer)
{
    if (!q.has("Login"))
        return badRequest();
    const std::optional<Account> account = m_store.findAccount(field(q, "Login"));
    if (!account)
        return notFound();
    // The request carries no password: only the machine that logged the user in may move him.
    const std::optional<Presence> p = m_store.presence(account->id);
    // Age plays no part in this test: an entry too old for lookup can still be refreshed from the
    // same peer while the store returns it.
    if (account->disabled || !p || p->peer != peer)
        return forbidden();
    // No peer is passed: a refresh can change the address others are given, but not the machine
    // that later requests are compared with.
    if (!m_store.refreshPresence(account->id, reportedAddress(q, peer), field(q, "publickey"),
                                 now()))
        return unavailable();
    return word("success");
}

Reply Service::noteIn(const Query& q, const QString& peer)
{
    if (!q.has("to") || !q.has("From") || !q.has("message"))
        return badRequest();
    const QString to = field(q, "to");
    const QString from = field(q, "From");
    // Trimming comes first, so breaks at the ends vanish and only inner ones become marks:
    // "hi\r\nyou\r\n" becomes "hi", 0xB7, "you". Link may be absent and is then an empty last
    // field.
    const QByteArray message = oneLine(trimBytes(q.value("message")));
    const QByteArray link = oneLine(trimBytes(q.value("Link")));
    if (to.isEmpty() || from.isEmpty() || message.isEmpty())
        return badRequest();
    // The request carries no password: a note is taken only from the machine the sender
    // logged in from.
    const std::optional<Account> sender = m_store.findAccount(from);
    if (!sender || sender->disabled)
        return forbidden();
    const std::optional<Presence> p = m_store.presence(sender->id);
    if (!p || p->peer != peer)
        return forbidden();
    // Looked up only once the sender is accepted, so other callers cannot learn from a 404 which
    // names exist.
    const std::optional<Account> recipient = m_store.findAccount(to);
    if (!recipient)
        return notFound();
    // Stores the sender's name in the account's spelling, not as typed in From.
    if (!m_store.addNote(recipient->id, sender->name, message, link, now()))
        return unavailable();
    return word("success");
}

Reply Service::getNotes(const Query& q)
{
    if (!q.has("UserID") || !q.has("Password"))
        return badRequest();
    QByteArray refusal;
    const std::optional<Account> account =
        authenticate(q.value("UserID"), q.value("Password"), &refusal);
    if (!account)
        return word(refusal);
    // The notes leave the store with this call, so the password check must come before it. An
    // empty list is a normal answer of "end" alone; an empty optional means the store failed.
    const std::optional<QList<StoredNote>> notes = m_store.takeNotes(account->id);
    if (!notes)
        return unavailable();
    QByteArray body;
    // Message and link go out as the bytes that were stored; noteIn has already made each a single
    // line.
    for (const StoredNote& n : *notes)
        body += orvik::Ansi::encode(n.from) + kSeparator + n.message + kSeparator + n.link + "\r\n";
    // The closing line, which the client does not read as a note.
    body += "end\r\n";
    return text(body);
}

Reply Service::translate(const Query& q)
{
    if (!q.has("urltext") || !q.has("lp"))
        return badRequest();
    // A missing "doit" reads as empty and is refused here with 403, not 400, unless the set code
    // is empty as well.
    if (trimBytes(q.value("doit")) != m_options.translateCode)
        return forbidden();
    // The text is decoded untrimmed, so blanks at its ends reach the translator; the language pair
    // is trimmed.
    const std::optional<QString> result =
        Translate(orvik::Ansi::decode(q.value("urltext")), field(q, "lp"));
    if (!result)
        return notFound();
    // Uses text and not word, because a CR LF would become part of the translation.
    return text(orvik::Ansi::encode(*result));
}

Reply Service::addressRequest(const QHostAddress& peerAddress)
{
    // The test needs the QHostAddress itself, which is why handle does not pass the peer text
    // here; IPv4 and IPv6 loopback both count.
    if (peerAddress.isLoopback() && !m_options.loopbackCallerAddress.isEmpty())
        return word(orvik::Ansi::encode(m_options.loopbackCallerAddress));
    return word(orvik::Ansi::encode(addressText(peerAddress)));
}

} // namespace service
