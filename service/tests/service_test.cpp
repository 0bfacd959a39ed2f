// Every page of the service and the content host, over HTTP on loopback, against the server
// object running on its own thread.
#include "httpclient.h"
#include "printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QHostAddress kOtherHost(QStringLiteral("127.0.0.2"));
const QHostAddress kThirdHost(QStringLiteral("127.0.0.3"));

// Name and password are pasted in as given, so a caller must percent-encode them where needed, and
// a test can send any raw or encoded byte.
QByteArray registration(const QByteArray& name, const QByteArray& password)
{
    return "/register.asp?firstname=Ann&lastname=Lee&address=1%20Main%20St&city=Springfield"
           "&state=Ohio&zip=12345&username=" + name + "&password=" + password +
           "&publickey=orvik&lastipaddress=&partner=orvik&phonenumber=0"
           "&emailaddress=ann@example.org&creditcard=0&creditcardname=0"
           "&creditcardexpiration=0&creditcardnumber=0&lang=en&ocf=0";
}

// The address is what the client claims about itself; it need not match the one its connection
// comes from.
QByteArray loginTarget(const QByteArray& name, const QByteArray& password,
                       const QByteArray& address = "10.0.0.1")
{
    return "/login.asp?Login=" + name + "&Password=" + password + "&IPAddress=" + address +
           "&publickey=orvik&RASType=1&version=1.0";
}

} // namespace

TEST(Accounts, RegisterThenLogIn)
{
    TestService s;
    EXPECT_EQ(s.get(registration("alice", Scrambled("Secret"))).body, "success\r\n");
    // Names are one account whatever their case.
    EXPECT_EQ(s.get(registration("ALICE", Scrambled("other"))).body, "duplicate\r\n");

    const HttpResult ok = s.get(loginTarget("alice", Scrambled("secret")));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "success\r\n");
    // The client sends the lower-cased, trimmed password, so the typed case does not matter;
    // the login name's case does not either.
    EXPECT_EQ(s.get(loginTarget("Alice", Scrambled(" SECRET "))).body, "success\r\n");
    // A wrong password, an unknown name and an empty field get the same "nil", so the answer does
    // not reveal whether an account exists.
    EXPECT_EQ(s.get(loginTarget("alice", Scrambled("secrets"))).body, "nil\r\n");
    EXPECT_EQ(s.get(loginTarget("nobody", Scrambled("secret"))).body, "nil\r\n");
    EXPECT_EQ(s.get(loginTarget("alice", "")).body, "nil\r\n");
    EXPECT_EQ(s.get(loginTarget("", Scrambled("secret"))).body, "nil\r\n");
    // The plain password is not the password.
    EXPECT_EQ(s.get(loginTarget("alice", "secret")).body, "nil\r\n");

    // A name of exactly 20 characters is allowed, with letters above 0x7F raw or encoded.
    EXPECT_EQ(s.get(registration("abcdefghijklmnopqrst", Scrambled("pw"))).body, "success\r\n");
    // 0xE9 and 0xC9 are the small and capital form of one accented letter in windows-1252, so
    // names must be folded beyond ASCII: the capital form counts as a duplicate, and "%e9" logs in
    // to the account made with the raw byte.
    EXPECT_EQ(s.get(registration("Ren\xE9", Scrambled("pw"))).body, "success\r\n");
    EXPECT_EQ(s.get(registration("REN%C9", Scrambled("pw"))).body, "duplicate\r\n");
    EXPECT_EQ(s.get(loginTarget("ren%e9", Scrambled("pw"))).body, "success\r\n");
}

TEST(Accounts, RegistrationRefusesBadNamesAndPasswords)
{
    TestService s;
    // Each row has one fault, a bad name with a good password or the reverse, so no refusal can
    // hide behind another. The names are checked after decoding: "x%23" is "x#", and "%20%20" is
    // empty once trimmed.
    const struct {
        QByteArray name, password;
    } refused[] = {
        {"a%20b", Scrambled("pw")},
        {"x%23", Scrambled("pw")},
        {"a%3Db", Scrambled("pw")},
        {"a/b", Scrambled("pw")},
        {"a%27b", Scrambled("pw")},
        {"abcdefghijklmnopqrstu", Scrambled("pw")}, // 21 characters
        {"", Scrambled("pw")},
        {"%20%20", Scrambled("pw")},
        {"a%B6b", Scrambled("pw")}, // the field separator
        {"a%09b", Scrambled("pw")},
        {"a,b", Scrambled("pw")},   // the peer line's separator
        {"a%2Cb", Scrambled("pw")},
        {".", Scrambled("pw")},     // dots only would name a folder above the user's
        {"..", Scrambled("pw")},
        {"%2E%2E%2E", Scrambled("pw")},
        {"carol", "secret"},        // not a scrambled form
        {"carol", ""},
        {"carol", "12"},
        {"carol", "1234-"},
        {"carol", "-"},
        {"carol", "1--"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(s.get(registration(c.name, c.password)).body, "failed\r\n")
            << c.name.constData() << " " << c.password.constData();
    // None of them made an account.
    s.withStore([](service::Store& store) { EXPECT_TRUE(store.listAccounts().isEmpty()); });
    // Blanks around the values are the client's to trim; the service trims them too.
    EXPECT_EQ(s.get(registration("%20carol%20", Scrambled("pw"))).body, "success\r\n");
    // The name was stored without its blanks, so the bare form finds it. It was also still free,
    // although the refused rows had tried it.
    EXPECT_EQ(s.get(loginTarget("carol", Scrambled("pw"))).body, "success\r\n");
    // Dots inside a name are fine.
    EXPECT_EQ(s.get(registration("a.b", Scrambled("pw"))).body, "success\r\n");
}

TEST(Accounts, RegistrationDecodesEncodedSignsInValues)
{
    TestService s;
    // The sign-up wizard encodes "%", "&", "=" and "+" inside a value, so a value cannot add
    // keys: this first name is text, and the user name stays the one given.
    const QByteArray target = "/register.asp?firstname=x%26username%3Deve%2B%25"
                              "&lastname=Lee&username=ann&password=" + Scrambled("pw") +
                              "&emailaddress=a%2Bb@example.test";
    EXPECT_EQ(s.get(target).body, "success\r\n");
    // The answer alone cannot show which name was stored, so the account is read back from the
    // store.
    s.withStore([](service::Store& store) {
        EXPECT_FALSE(store.findAccount("eve").has_value());
        const std::optional<service::Account> ann = store.findAccount("ann");
        // ASSERT leaves only this lambda, not the test, but that is enough to keep the lines below
        // from reading an empty optional.
        ASSERT_TRUE(ann.has_value());
        EXPECT_EQ(ann->profile.firstName, "x&username=eve+%");
        EXPECT_EQ(ann->profile.email, "a+b@example.test");
    });
}

TEST(Accounts, DisabledAccountIsToldOnlyWithTheRightPassword)
{
    TestService s;
    s.registerUser("dave", "pw");
    s.registerUser("erin", "pw");
    // dave has to be present before he is disabled; otherwise the lookup at the end would leave
    // him out merely for never having logged in. erin's login also gives this machine a logged-in
    // user, without which a lookup is refused.
    s.login("dave", "pw", "10.0.0.4");
    s.login("erin", "pw", "10.0.0.5");
    s.withStore([](service::Store& store) {
        ASSERT_TRUE(store.setDisabled(store.findAccount("dave")->id, true));
    });
    EXPECT_EQ(s.get(loginTarget("dave", Scrambled("pw"))).body, "disabled\r\n");
    // The password is judged before the disabled state, so a stranger guessing passwords does not
    // learn that the account is disabled.
    EXPECT_EQ(s.get(loginTarget("dave", Scrambled("wrong"))).body, "nil\r\n");
    EXPECT_EQ(s.get("/getnotes.asp?UserID=dave&Password=" + Scrambled("pw")).body, "disabled\r\n");
    // A disabled user is nobody's buddy online any more.
    EXPECT_EQ(s.get("/lookup.asp?buddy=dave&buddy=erin").body, "erin\xB6" "10.0.0.5\r\nend\r\n");
}

TEST(Presence, LookupReturnsTheAddressARefreshStored)
{
    // The three names cover different states: alice and bob log in, while dave is registered but
    // never present. carol, asked for below, does not exist at all.
    TestService s;
    for (const QByteArray name : {"alice", "bob", "dave"})
        s.registerUser(name, "pw");
    s.login("alice", "pw", "10.0.0.1");
    s.login("bob", "pw", "10.9.9.9", kOtherHost);

    // Unknown and never-logged-in names are left out; each name once; the closing line ends it.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob&buddy=carol&buddy=dave&buddy=%20BOB%20").body,
              "bob\xB6" "10.9.9.9\r\nend\r\n");

    // A refresh carries no password. What vouches for it is that it comes from the machine bob
    // logged in from.
    const HttpResult refreshed =
        s.get("/refresh.asp?Login=bob&IPAddress=10.7.7.7&publickey=orvik", kOtherHost);
    EXPECT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.body, "success\r\n");
    // Answers follow the order of the question, bob before alice. The literals are split after
    // "\xB6" because a hex escape swallows every hex digit that follows it, so "\xB610" would be
    // read as one escape.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob&buddy=alice").body,
              "bob\xB6" "10.7.7.7\r\nalice\xB6" "10.0.0.1\r\nend\r\n");

    // Only bob's own machine moves bob.
    EXPECT_EQ(s.get("/refresh.asp?Login=bob&IPAddress=6.6.6.6&publickey=orvik").status, 403);
    // An existing account without a login gives 403, while a name with no account gives 404 on the
    // next line.
    EXPECT_EQ(s.get("/refresh.asp?Login=dave&IPAddress=6.6.6.6").status, 403); // never logged in
    EXPECT_EQ(s.get("/refresh.asp?Login=nobody&IPAddress=6.6.6.6").status, 404);
    // The refused refreshes must not have stored 6.6.6.6.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob").body, "bob\xB6" "10.7.7.7\r\nend\r\n");

    // No address to someone who is not logged in from his machine.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob", kThirdHost).status, 403);

    // A reported address that is no address gives the caller's own.
    s.login("alice", "pw", "0.0.0.0");
    s.get("/refresh.asp?Login=bob&IPAddress=nonsense", kOtherHost);
    EXPECT_EQ(s.get("/lookup.asp?buddy=alice&buddy=bob").body,
              "alice\xB6" "127.0.0.1\r\nbob\xB6" "127.0.0.2\r\nend\r\n");
}

TEST(Presence, AUserWhoStopsRefreshingDropsOutOfTheLookup)
{
    TestService s;
    s.registerUser("alice", "pw");
    s.registerUser("bob", "pw");
    s.login("alice", "pw", "10.0.0.1");
    s.login("bob", "pw", "10.0.0.2", kOtherHost);
    // The test moves the service's clock instead of waiting. The limit of 10800 seconds is
    // inclusive: with a login at T, bob is listed at T + 10800 and gone at T + 10801.
    s.setNow(s.now() + 3 * 60 * 60); // the last moment he counts as present
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob").body, "bob\xB6" "10.0.0.2\r\nend\r\n");
    s.setNow(s.now() + 1);
    // alice has not refreshed either, yet her lookup is answered rather than refused with 403: she
    // may still ask after this much time.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob").body, "end\r\n");
    // A late refresh brings him back.
    EXPECT_EQ(s.get("/refresh.asp?Login=bob&IPAddress=10.0.0.3", kOtherHost).body, "success\r\n");
    // Dropping out of the lookup does not end the login. A refresh from the same machine is
    // enough, without a new password, and it stores the new address as well.
    EXPECT_EQ(s.get("/lookup.asp?buddy=bob").body, "bob\xB6" "10.0.0.3\r\nend\r\n");
}

TEST(ENotes, StoredByNoteInAndFetchedExactlyOnce)
{
    TestService s;
    s.registerUser("alice", "pw");
    // bob's password differs from alice's, so "pw" can serve as the wrong one for him below. He
    // never logs in: notes wait for him, and fetching them takes only his password.
    s.registerUser("bob", "bobpw");
    // The sender must be logged in from the machine that sends the note, or notein refuses it.
    s.login("alice", "pw");

    // As the client sends them: blanks as %20, "&" already 0xEF, quotes 0xBF and 0xEE, a line
    // break 0xB7, other bytes above 0x7F raw; the link field holds its own 0xB6.
    const QByteArray message1 = "Caf\xE9%20at%205?%20\xBFyes\xBF\xB7" "Tom\xEEs%20\xEF%20me%20100%%20+1";
    // The link field is two fields in one, link and time joined by 0xB6, so a fetched note has the
    // sender, the message, the link and the time.
    const QByteArray link1 = "http://example.org/a.htm?x=1\xB6" "12/31/2024%2010:30:00%20PM";
    EXPECT_EQ(s.get("/notein.asp?to=bob&From=alice&message=" + message1 + "&Link=" + link1).body,
              "success\r\n");
    // Both names are written in another case here, yet the note reaches bob and comes back with
    // the sender as "alice". Its message ends in an encoded 0xB6, the field separator itself.
    EXPECT_EQ(s.get("/notein.asp?to=BOB&From=Alice&message=second%B6&Link=x%B6"
                    "1/2/2025%209:00:00%20AM")
                  .body,
              "success\r\n");
    // Counting in the store shows that both notes are kept before any fetch can take them away.
    s.withStore([](service::Store& store) {
        EXPECT_EQ(store.countNotes(store.findAccount("bob")->id), 2);
    });

    // The wrong password fetches nothing and loses nothing.
    EXPECT_EQ(s.get("/getnotes.asp?UserID=bob&Password=" + Scrambled("pw")).body, "nil\r\n");

    const HttpResult fetched = s.get("/getnotes.asp?UserID=bob&Password=" + Scrambled("bobpw"));
    EXPECT_EQ(fetched.status, 200);
    // "100%%20+1" becomes "100% +1": the first "%" has no two hex digits after it and stays, "%20"
    // is a blank and the plus is kept. The separator in the second message passes unchanged, so
    // that line has four of them where the first has three. Notes come oldest first, and "end"
    // closes the list.
    EXPECT_EQ(fetched.body,
              "alice\xB6" "Caf\xE9 at 5? \xBFyes\xBF\xB7Tom\xEEs \xEF me 100% +1\xB6"
              "http://example.org/a.htm?x=1\xB6" "12/31/2024 10:30:00 PM\r\n"
              "alice\xB6" "second\xB6\xB6x\xB6" "1/2/2025 9:00:00 AM\r\n"
              "end\r\n");
    // The successful fetch removed the notes, so the same request now finds none.
    EXPECT_EQ(s.get("/getnotes.asp?UserID=bob&Password=" + Scrambled("bobpw")).body, "end\r\n");
}

TEST(ENotes, NoteInRefusesWhatItCannotDeliverOrVouchFor)
{
    TestService s;
    s.registerUser("alice", "pw");
    s.registerUser("bob", "pw");
    s.registerUser("carol", "pw");
    s.login("alice", "pw");

    // 400 stands for a missing or blank field, 403 for a sender this machine cannot vouch for, and
    // 404 for an unknown recipient. Rows with {} are sent from the default address, where alice is
    // logged in.
    const struct {
        QByteArray target;
        int status;
        QHostAddress from;
    } cases[] = {
        {"/notein.asp?to=nobody&From=alice&message=hi&Link=x", 404, {}},
        {"/notein.asp?to=bob&From=carol&message=hi&Link=x", 403, {}},    // carol never logged in
        {"/notein.asp?to=bob&From=alice&message=hi&Link=x", 403, kOtherHost}, // not alice's machine
        {"/notein.asp?to=bob&From=ghost&message=hi&Link=x", 403, {}},
        {"/notein.asp?to=bob&From=alice&message=%20%20&Link=x", 400, {}},
        {"/notein.asp?to=&From=alice&message=hi&Link=x", 400, {}},
        {"/notein.asp?From=alice&message=hi&Link=x", 400, {}},
        {"/notein.asp?to=bob&message=hi&Link=x", 400, {}},
        {"/notein.asp?to=bob&From=alice&Link=x", 400, {}},
    };
    // These requests must not store anything either; the fetch at the end of the test would show a
    // stray note for bob.
    for (const auto& c : cases)
        EXPECT_EQ(s.get(c.target, c.from).status, c.status) << c.target.constData();

    // A line break that slipped through stays inside its note.
    EXPECT_EQ(s.get("/notein.asp?to=bob&From=alice&message=one%0D%0Atwo%0Athree&Link=x%0D").status,
              200);
    // Notes are answered one per line, so a raw line break would look like the start of another
    // note. CR LF becomes a single 0xB7, a lone LF one as well, and the CR at the end of the link
    // is gone.
    EXPECT_EQ(s.get("/getnotes.asp?UserID=bob&Password=" + Scrambled("pw")).body,
              "alice\xB6one\xB7two\xB7three\xB6x\r\nend\r\n");
}

TEST(Accounts, ModifyChangesTheAccountOnlyWhenEverythingIsRight)
{
    TestService s;
    s.registerUser("alice", "old");
    // Each call below changes one argument from a valid set, so a refusal points to that argument.
    // The passwords are given in the form sent, and the account is always alice's.
    const auto modify = [&](const QByteArray& password, const QByteArray& modUser,
                            const QByteArray& email, const QByteArray& newPassword) {
        return s.get("/modify.asp?userid=alice&password=" + password + "&mod_userid=" + modUser +
                     "&mod_useremail=" + email + "&mod_userphone=(555)%20123-4567" +
                     "&mod_userpassword=" + newPassword + "&mod_publickey=orvik")
            .body;
    };
    // The wrong password is answered with "nil"; the faults in the new values that follow, sent
    // with the right password, give "failed".
    EXPECT_EQ(modify(Scrambled("wrong"), "alice", "a@b.org", Scrambled("new")), "nil\r\n");
    // mod_userid has to name the same account, so this page cannot rename a user. Case does not
    // count: "ALICE" is accepted below.
    EXPECT_EQ(modify(Scrambled("old"), "mallory", "a@b.org", Scrambled("new")), "failed\r\n");
    // An e-mail address needs an "@" and, as the next case shows, a dot as well.
    EXPECT_EQ(modify(Scrambled("old"), "alice", "no-at-sign.org", Scrambled("new")), "failed\r\n");
    EXPECT_EQ(modify(Scrambled("old"), "alice", "a@nodot", Scrambled("new")), "failed\r\n");
    // The new password must be in scrambled form like any other; storing "plain" would leave alice
    // with a password that her client never sends.
    EXPECT_EQ(modify(Scrambled("old"), "alice", "a@b.org", "plain"), "failed\r\n");
    // None of the refusals changed the password.
    EXPECT_EQ(s.get(loginTarget("alice", Scrambled("old"))).body, "success\r\n");

    EXPECT_EQ(modify(Scrambled("old"), "ALICE", "new@example.org", Scrambled("New")), "success\r\n");
    // The change takes effect at once: the old password stops working and the new one logs in,
    // with its typed capital folded away.
    EXPECT_EQ(s.get(loginTarget("alice", Scrambled("old"))).body, "nil\r\n");
    EXPECT_EQ(s.get(loginTarget("alice", Scrambled("new"))).body, "success\r\n");
    s.withStore([](service::Store& store) {
        const auto a = store.findAccount("alice");
        EXPECT_EQ(a->profile.email, "new@example.org");
        EXPECT_EQ(a->profile.phone, "(555) 123-4567");
        EXPECT_EQ(a->profile.firstName, "Test"); // untouched by the change
    });
    // Missing keys are a malformed request with status 400, unlike values that are present but
    // unacceptable, which are answered in the body.
    EXPECT_EQ(s.get("/modify.asp?userid=alice").status, 400);
}

TEST(Translation, TranslatesKnownPairsAndRefusesTheRest)
{
    TestService s;
    // Expected bodies are windows-1252 bytes, so the accented letter in the first row is the
    // single byte 0xEA. "gut morgen" shows that words are swapped one by one without grammar. An
    // empty urltext is a valid request with an empty answer, while a missing one gives 400.
    const struct {
        QByteArray query;
        int status;
        QByteArray body;
    } cases[] = {
        {"urltext=Hello%20friend,%20how%20are%20you?&lp=en_fr&doit=417&userID=alice", 200,
         "Bonjour ami, comment \xEAtes vous?"},
        {"urltext=Bonjour%20ami&lp=fr_en&doit=417&userID=alice", 200, "Hello friend"},
        {"urltext=good%20morning&lp=ende&doit=417&userID=alice", 200, "gut morgen"},
        {"urltext=Thanks%20friend&lp=en-es&doit=417&userID=alice", 200, "Gracias amigo"},
        // Words the phrase book lacks, and bytes above 0x7F, pass unchanged.
        {"urltext=Zebra%20caf\xE9%20100%&lp=en_fr&doit=417", 200, "Zebra caf\xE9 100%"},
        {"urltext=&lp=en_fr&doit=417", 200, ""},
        {"urltext=hello&lp=en_fr&doit=418", 403, "forbidden\r\n"},
        {"urltext=hello&lp=en_fr", 403, "forbidden\r\n"},
        {"urltext=hello&lp=en_xx&doit=417", 404, "not found\r\n"},
        {"urltext=hello&lp=fr_de&doit=417", 404, "not found\r\n"},
        {"urltext=hello&lp=english&doit=417", 404, "not found\r\n"},
        {"urltext=hello&doit=417", 400, "bad request\r\n"},
        {"lp=en_fr&doit=417", 400, "bad request\r\n"},
    };
    for (const auto& c : cases) {
        const HttpResult r = s.get("/translate.asp?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query.constData();
        EXPECT_EQ(r.body, c.body) << c.query.constData();
    }
}

TEST(AddressRequest, AnswersTheCallersAddressOnTheFirstLine)
{
    TestService s;
    EXPECT_EQ(s.get("/IPrequest.asp").body, "127.0.0.1\r\n");
    // Page names match in any case, and the address comes from the connection, not from anything
    // the caller sends.
    EXPECT_EQ(s.get("/iprequest.ASP", kOtherHost).body, "127.0.0.2\r\n");
    EXPECT_EQ(s.get("/IPrequest.asp?ignored=1", kThirdHost).body, "127.0.0.3\r\n");
}

// Each test gets a fresh temporary folder with the content folder one level inside it. That leaves
// room for a real file just outside the content, which the tests try to reach.
class ContentHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-made folder.
        ASSERT_TRUE(m_outside.isValid());
        root = m_outside.filePath(QStringLiteral("content"));
        write("images/orvik/ads.idx",
              "[Orvik]\r\nadserver=http://{{host}}\r\nchatserver={{hostname}}\r\n");
        // The three markers cover a file named in another case, a file that does not exist, and
        // one that exists but lies outside the content folder.
        write("update/update.xml", "<size>{{size:Update/UPDATE.exe}}</size>{{size:nothing}}"
                                   "{{size:../secret.txt}}");
        write("update/update.exe", QByteArray(1234, 'x'));
        write("help/index.htm", "<html>help</html>");
        // The length is given because the bytes contain a zero, where a plain literal would end: 6
        // for "GIF89a", 8 for the marker and 2 more make 16.
        write("pictures/pic.gif", QByteArray("GIF89a{{host}}\x00\xff", 16));
        write("pictures/Mixed Case.GIF", "GIF89a");
        write("empty/readme.txt", "no index here");
        // The file really exists at "../secret.txt" seen from root, so a refused request cannot
        // pass just because there was nothing to find.
        QFile secret(m_outside.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        // The link has an innocent name inside the content folder and leads out of it, so checking
        // the request path for ".." is not enough to stop it.
        ASSERT_TRUE(QFile::link(secret.fileName(), QDir(root).filePath(QStringLiteral("link.txt"))));
    }

    // Creates missing folders on the way. ASSERT returns from this helper only, so a caller goes
    // on after a failure; the QFile flushes and closes when it leaves scope, before the service
    // reads the file.
    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = QDir(root).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // QTemporaryDir deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir m_outside;
    QString root;
};

TEST_F(ContentHostTest, ServesFilesAsAWindowsWebServerWould)
{
    TestService s(root);
    const HttpResult idx = Get(s.port(), "/images/orvik/ads.idx", {}, "service.example:8123");
    EXPECT_EQ(idx.status, 200);
    // The host marker takes the Host header with its port, the hostname marker without it.
    EXPECT_EQ(idx.body, "[Orvik]\r\nadserver=http://service.example:8123\r\nchatserver=service.example\r\n");
    EXPECT_EQ(idx.header("Content-Type"), "text/plain; charset=windows-1252");
    // The length must count the body after the markers are filled in, not the file on disk.
    EXPECT_EQ(idx.header("Content-Length"), QByteArray::number(idx.body.size()));
    EXPECT_EQ(idx.header("Cache-Control"), "no-cache, no-store");

    // A Host header that is not a plain host gives the address the caller reached.
    const QByteArray port = QByteArray::number(s.port());
    // The Host value is copied into the served text, so one with a slash or a quote is not used;
    // the connection's own address and port take its place.
    EXPECT_EQ(Get(s.port(), "/images/orvik/ads.idx", {}, "evil/path\"x").body,
              "[Orvik]\r\nadserver=http://127.0.0.1:" + port + "\r\nchatserver=127.0.0.1\r\n");
    // An IPv6 host has colons of its own, so the port is what follows the "]". Cutting at the
    // first colon would leave only "[".
    EXPECT_EQ(Get(s.port(), "/images/orvik/ads.idx", {}, "[::1]:99").body,
              "[Orvik]\r\nadserver=http://[::1]:99\r\nchatserver=[::1]\r\n");

    // Names are found in any case; a picture goes out byte for byte, never filled in.
    const HttpResult gif = s.get("/PICTURES/Pic.GIF");
    EXPECT_EQ(gif.status, 200);
    EXPECT_EQ(gif.header("Content-Type"), "image/gif");
    EXPECT_EQ(gif.body, QByteArray("GIF89a{{host}}\x00\xff", 16));
    EXPECT_EQ(s.get("/pictures/mixed%20case.gif").body, "GIF89a");
    EXPECT_EQ(s.get("/pictures\\pic.gif").status, 200);

    // The sizes come out as 1234, 0 and 0. The last would be 6 if the file outside were measured,
    // so even its length stays hidden.
    EXPECT_EQ(s.get("/update/update.xml").body, "<size>1234</size>00");

    // A folder moves to its "/" form, then answers with its index page.
    const HttpResult moved = Get(s.port(), "/help", {}, "host.example:1");
    EXPECT_EQ(moved.status, 301);
    // The address is built from the Host header. The closing slash matters because a browser
    // resolves the page's relative links against the folder only when it is there.
    EXPECT_EQ(moved.header("Location"), "http://host.example:1/help/");
    EXPECT_EQ(s.get("/help/").body, "<html>help</html>");
    EXPECT_EQ(s.get("/help/").header("Content-Type"), "text/html; charset=windows-1252");
    // A folder without an index page is not listed; it answers as if it were missing.
    EXPECT_EQ(s.get("/empty/").status, 404);

    // HEAD gives the headers of the matching GET, so the length is that of the 17-byte page
    // although no body follows.
    const HttpResult head = RawRequest(s.port(), "HEAD /help/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "17");
    EXPECT_EQ(head.body, "");
}

TEST_F(ContentHostTest, NeverServesAnythingOutsideTheContentFolder)
{
    TestService s(root);
    // The steps upward are written plain, encoded and with backslashes, so the check must come
    // after decoding and treat "\\" as a separator: "%2E%2E%5C" is "..\\". The last target is a
    // plain missing file.
    const QByteArray attempts[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/help/..%2f..%2fsecret.txt",
        "/help/%2E%2E%5C%2E%2E%5Csecret.txt",
        "/..\\secret.txt",
        "/link.txt",
        "/%00secret.txt",
        "/C:%5Csecret.txt",
        "/./help/../../secret.txt",
        "/nothing.htm",
    };
    for (const QByteArray& target : attempts) {
        const HttpResult r = s.get(target);
        EXPECT_TRUE(r.status == 400 || r.status == 404) << target.constData() << " " << r.status;
        // Most targets contain the word themselves, so this also fails if an error page repeats
        // the requested path.
        EXPECT_FALSE(r.body.contains("secret")) << target.constData();
    }
    EXPECT_EQ(RawRequest(s.port(), "POST /help/ HTTP/1.1\r\n\r\n").status, 405);
}

TEST_F(ContentHostTest, BuiltFilesFillInWhatTheContentFolderLacks)
{
    // The built folder lies beside the content folder, so "/../built/..." below names a file that
    // exists.
    const QString built = m_outside.filePath(QStringLiteral("built"));
    const auto put = [&](const QString& relative, const QByteArray& bytes) {
        const QString path = QDir(built).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // signed.exe exists only in the built folder and update.exe in both, which separates filling a
    // gap from overriding a file.
    put("update/signed.exe", QByteArray(77, 's'));
    put("update/update.exe", "the build's copy");
    ASSERT_TRUE(QFile::link(m_outside.filePath(QStringLiteral("secret.txt")), QDir(built).filePath("update/link.txt")));
    write("update/manifest.xml", "<size>{{size:update/signed.exe}}</size>");

    // The host is called directly, without HTTP; the second argument of serve() takes the place of
    // the Host header.
    const service::ContentHost host(root, built);
    EXPECT_EQ(host.serve("/update/signed.exe", "h:1").body, QByteArray(77, 's'));
    // The size marker searches both folders as a request does: the manifest is in the content
    // folder, the 77-byte file it measures in the built one.
    EXPECT_EQ(host.serve("/update/manifest.xml", "h:1").body, "<size>77</size>");
    // The content folder's own file wins; the built folder keeps its links inside too.
    EXPECT_EQ(host.serve("/update/update.exe", "h:1").body, QByteArray(1234, 'x'));
    EXPECT_EQ(host.serve("/update/link.txt", "h:1").status, 404);
    // The file exists, so 400 shows that the path is refused for its "..", not looked up and
    // missed.
    EXPECT_EQ(host.serve("/../built/update/signed.exe", "h:1").status, 400);
    EXPECT_EQ(service::ContentHost(root).serve("/update/signed.exe", "h:1").status, 404);
}

TEST(ContentHost, TheSuiteContentIsServedWithItsLinksFilledIn)
{
    TestService s(QStringLiteral(SERVICE_CONTENT_DIR));
    // The port is known only once the service is listening, so the expected links are put together
    // here.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(s.port());

    // What the log-in fetches.
    for (const QByteArray path : {"/images/orvik/ads.idx", "/images/orvik/engines.inf",
                                  "/images/orvik/channels.inf"}) {
        const HttpResult r = s.get(path);
        EXPECT_EQ(r.status, 200) << path.constData();
        // Any "{{" left over is a marker that the host did not fill in.
        EXPECT_FALSE(r.body.contains("{{")) << path.constData();
    }
    const QByteArray idx = s.get("/images/orvik/ads.idx").body;
    EXPECT_TRUE(idx.contains("[LiveUpdate]"));
    EXPECT_TRUE(idx.contains("URL=http://" + host + "/update/update.xml"));
    EXPECT_TRUE(idx.contains("adserver=http://" + host));
    EXPECT_TRUE(idx.contains("[Translation]\r\nserver=http://" + host));

    // The sponsor list names pictures that are there, each line three fields.
    const HttpResult ads = s.get("/sponsers/orvik/ads.inf");
    ASSERT_EQ(ads.status, 200);
    int pictures = 0;
    // Lines end in LF or CR LF; trimming removes the CR, and the empty piece after the last line
    // end is skipped.
    for (const QByteArray& line : ads.body.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.trimmed().split(';');
        ASSERT_EQ(fields.size(), 3) << line.constData();
        const QByteArray prefix = "http://" + host;
        // This has to be fatal: mid() below cuts off prefix.size() bytes unseen, and what remains
        // is requested as a path on this service.
        ASSERT_TRUE(fields[0].trimmed().startsWith(prefix)) << line.constData();
        const HttpResult picture = s.get(fields[0].trimmed().mid(prefix.size()));
        EXPECT_EQ(picture.status, 200) << fields[0].constData();
        EXPECT_EQ(picture.header("Content-Type"), "image/gif");
        // "GIF8" is the start shared by both forms of the GIF signature, GIF87a and GIF89a.
        EXPECT_TRUE(picture.body.startsWith("GIF8"));
        ++pictures;
    }
    // Without a minimum, an empty sponsor list would pass, since the loop would check nothing.
    EXPECT_GE(pictures, 2);

    // The manifest's win32 block names the installer.
    const QByteArray manifest = s.get("/update/update.xml").body;
    EXPECT_TRUE(manifest.contains("\"win32\""));
    EXPECT_TRUE(manifest.contains("<url>http://" + host + "/update/update.exe</url>"));

    EXPECT_EQ(s.get("/help/").status, 200);
    EXPECT_EQ(s.get("/services/services.asp?userid=alice").status, 200);
    EXPECT_EQ(s.get("/skins/").status, 200);
    EXPECT_EQ(s.get("/search/search.asp?query=x&engine=keywords&user=alice").status, 200);
    // The mail page shares its last name with the service's own log-in page, so the full path has
    // to decide which one answers.
    EXPECT_EQ(s.get("/mail/login.asp?user=alice&password=secret").status, 200);

    // A portal menu entry is searched for, so each href is a query, not an address, but for the
    // room links, which the room window's Rooms menu lists; in the portal they are searched as
    // any other, and the search page points to the on-site page with the rooms.
    const QByteArray portal = s.get("/images/orvik/channels.inf").body;
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    // fromLatin1 maps every byte to one character, so no input is invalid. The counter sits in the
    // loop header, so room links skipped by continue are counted too.
    for (auto m = href.globalMatch(QString::fromLatin1(portal)); m.hasNext(); ++links) {
        const QString query = m.next().captured(1);
        if (query.startsWith(QLatin1String("orvik:chatroom?")))
            continue;
        EXPECT_FALSE(query.contains(u':') || query.contains(u'/') || query.contains(u'?')) << query.toStdString();
    }
    EXPECT_GE(links, 3);
    EXPECT_TRUE(s.get("/search/search.asp?query=lobby+chat+room&engine=portal").body.contains("href=\"/onsite/\""));
    const HttpResult onsite = s.get("/onsite/");
    EXPECT_EQ(onsite.status, 200);
    EXPECT_TRUE(onsite.body.contains("href=\"orvik:chatroom?"));
    const HttpResult news = s.get("/news/world.htm");
    EXPECT_EQ(news.status, 200);
    EXPECT_TRUE(news.body.contains("<a href="));
}

TEST(Malformed, BadRequestsGetAnErrorAndTheServiceKeepsAnswering)
{
    // The requests go out byte for byte through RawRequest, as most of them could not be made from
    // a target alone. The row with a zero byte gives its length, 3 + 4 = 7, because a literal
    // would end at the zero. The second 431 row never finishes its head, so the service must
    // refuse on size and not wait for the end. HEAD is refused on notein.asp although content
    // pages allow it.
    TestService s;
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 400},
        {"GET noslash HTTP/1.1\r\n\r\n", 400},
        {"get / HTTP/1.1\r\n\r\n", 400},
        {"GET /a\x01 HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
        {QByteArray("\x00\xff\xfe\r\n\r\n", 7), 400},
        {"GET /" + QByteArray(70000, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"GET /x HTTP/1.1\r\nX: " + QByteArray(70000, 'b'), 431},
        {"POST /login.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"HEAD /notein.asp?to=a HTTP/1.1\r\n\r\n", 405},
        {"DELETE / HTTP/1.1\r\n\r\n", 405},
        {"GET /login.asp HTTP/1.1\r\n\r\n", 400},
        {"GET /login.asp?Login=alice HTTP/1.1\r\n\r\n", 400},
        {"GET /register.asp?username=x HTTP/1.1\r\n\r\n", 400},
        {"GET /modify.asp?password=x HTTP/1.1\r\n\r\n", 400},
        {"GET /lookup.asp HTTP/1.1\r\n\r\n", 400},
        {"GET /lookup.asp?buddies=x HTTP/1.1\r\n\r\n", 400},
        {"GET /refresh.asp?IPAddress=1.2.3.4 HTTP/1.1\r\n\r\n", 400},
        {"GET /notein.asp?to=x HTTP/1.1\r\n\r\n", 400},
        {"GET /getnotes.asp?UserID=x HTTP/1.1\r\n\r\n", 400},
        {"GET /translate.asp HTTP/1.1\r\n\r\n", 400},
        {"GET /login.asp?%%%&&==&=%zz HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const HttpResult r = RawRequest(s.port(), c.request);
        EXPECT_EQ(r.status, c.status) << c.request.left(50).toPercentEncoding().constData();
    }
    // A good request on a new connection shows that none of the above stopped the service.
    EXPECT_EQ(s.get("/IPrequest.asp").body, "127.0.0.1\r\n");
}

TEST(Malformed, ConnectionsThatSayNothingAreClosed)
{
    // The second argument shortens the time the service allows a silent client, well below the
    // 5000 ms the test waits.
    TestService s(QString(), 300);
    // Half a head, then silence: the service closes within its bound.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, s.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET /IPrequest.asp HTTP/1.1\r\nHost: x\r\n");
    socket.waitForBytesWritten(1000);
    EXPECT_TRUE(socket.waitForDisconnected(5000));
    // The connection is closed without a byte, not even an error status.
    EXPECT_EQ(socket.readAll(), "");
    // A client that hangs up early harms nobody.
    {
        QTcpSocket quitter;
        quitter.connectToHost(QHostAddress::LocalHost, s.port());
        ASSERT_TRUE(quitter.waitForConnected(5000));
        quitter.write("GET /IPreq");
        quitter.waitForBytesWritten(1000);
        // abort() drops the connection at once, so the service meets one that ends in the middle
        // of the request line.
        quitter.abort();
    }
    EXPECT_EQ(s.get("/IPrequest.asp").body, "127.0.0.1\r\n");
}
