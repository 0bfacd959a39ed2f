// The plug-in host on a real main window: scripted plug-ins on loopback, buddies as raw peers
// on the peer server.
#include "pluginfixture.h"

#include "buddies/presence.h"

#include "httppeers.h"
#include "linesocket.h"

#include <QSignalSpy>
#include <QTcpServer>

using namespace hubdesk;
using namespace plugintest;

namespace {
QByteArray B(const QString& s) { return s.toLatin1(); }

// A web server on loopback that takes every connection and never answers, until it hangs up.
class SilentWebServer {
public:
    SilentWebServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                m_taken << s;
        });
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/never"; }
    // Connections taken so far, and those of them the client has not left.
    int callers() const { return int(m_taken.size()); }
    int waiting() const
    {
        return int(std::count_if(m_taken.begin(), m_taken.end(), [](QTcpSocket* s) {
            s->readAll();
            return s->state() == QAbstractSocket::ConnectedState;
        }));
    }
    // Ends every connection without a word: the downloads fail at once.
    void hangUp()
    {
        for (QTcpSocket* s : m_taken)
            s->abort();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_taken;
};
} // namespace

TEST_F(PluginWindowTest, ARegisteredPluginAsksForTheSession)
{
    addContact("Bob");
    addContact("carol");
    addContact("dave", "BLOCK=1\r\n");
    open();
    auto bob = online("Bob");

    auto foo = plugin();
    EXPECT_EQ(foo->ask("REGISTER Foo"), "<registered>foo");
    const struct {
        QByteArray line;
        QByteArray reply;
    } rows[] = {
        {"GetID", "<login>Ann"},
        {"getidx", "<login>Ann"},
        {"getversion", "<version>3.1"},
        {"getlocaladdress", "<localaddress>127.0.0.1"},
        {"SendPluginMsg  bob x", "<command.error>SendPluginMsg  bob x"},
        {"getaddress BOB", "<address>Bob 127.0.0.1"},
        {"getaddress carol", "<offline>carol"},
        {"getaddress Zed", "<invalid>zed"},
        {"openchat carol", "<offline>carol"},
        {"openchat zed", "<invalid>zed"},
        {"setsoundoff", "<message.sound>off"},
        {"setsoundon", "<message.sound>on"},
        {"getfolder", "<appinstall>" + B(orvik::GetExeDir().toLower())},
        {"getplugintable foo zed ", "<invalid>zed "},
        {"sendfile bob /no/such/file", "<command.error>sendfile bob /no/such/file"},
        {"sendnote bob ", "<command.error>sendnote bob "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(foo->ask(row.line), row.reply) << row.line.constData();

    // Lists: each entry that fits, then always the end.
    foo->send("getonlinelist");
    EXPECT_EQ(foo->readLine(), "<online>Bob");
    EXPECT_EQ(foo->readLine(), "<listdone>");
    foo->send("getofflinelist");
    EXPECT_EQ(foo->readLine(), "<offline>carol");
    EXPECT_EQ(foo->readLine(), "<offline>dave");
    EXPECT_EQ(foo->readLine(), "<listdone>");
    EXPECT_EQ(foo->ask("getblockedlist"), "<blocked>dave");
    EXPECT_EQ(foo->readLine(), "<listdone>");
    EXPECT_EQ(foo->ask("getawaylist"), "<listdone>");

    // The PIDKey is held once: a second connection gets told, stays unregistered, and is
    // closed by its next line.
    auto second = plugin();
    EXPECT_EQ(second->ask("register foo"), "<plugin.instance.exists>foo");
    second->send("getid");
    EXPECT_TRUE(second->waitForDisconnect());
    EXPECT_EQ(host().Plugins(), QStringList{"foo"});
    EXPECT_TRUE(foo->silentFor());
}

TEST_F(PluginWindowTest, OnlyTheLocalAddressRegistersAndUnregisteredLinesClose)
{
    open();
    // The local address is another loopback address: 127.0.0.1 is not it.
    LocalAddress = "127.0.0.2";
    const QByteArray refused[] = {"register foo", "getid", "getonlinelist register", "REGISTERfoo"};
    for (const QByteArray& line : refused) {
        auto client = plugin();
        client->send(line);
        EXPECT_TRUE(client->waitForDisconnect()) << line.constData();
        EXPECT_TRUE(client->silentFor(0)) << line.constData();
    }
    EXPECT_TRUE(host().Plugins().isEmpty());
    auto local = plugin(QHostAddress("127.0.0.2"));
    EXPECT_EQ(local->ask("register foo"), "<registered>foo");

    // While the connection is down nothing registers.
    LocalAddress = "0.0.0.0";
    auto late = plugin();
    late->send("register bar");
    EXPECT_TRUE(late->waitForDisconnect());

    EXPECT_FALSE(IsOwnAddress("192.0.2.7"));
    EXPECT_TRUE(IsOwnAddress("127.0.0.9"));
}

// Connections that never register hold the places only until someone else needs one: the
// oldest of them makes room, a registered plug-in never does.
TEST_F(PluginWindowTest, SilentConnectionsMakeRoomForAPluginThatRegisters)
{
    open();
    auto keep = registered("keep");
    const int limit = form->PluginServer->maxConnections();
    std::vector<std::unique_ptr<plugintest::Client>> silent;
    for (int i = 1; i < limit; ++i) {
        silent.push_back(plugin());
        ASSERT_TRUE(WaitFor([&] { return form->PluginServer->openConnections() == i + 1; })) << i;
    }
    std::vector<std::unique_ptr<plugintest::Client>> late;
    for (int round = 0; round < 2; ++round) {
        late.push_back(plugin());
        const QByteArray key = "late" + QByteArray::number(round);
        EXPECT_EQ(late.back()->ask("register " + key), "<registered>" + key) << round;
        EXPECT_TRUE(silent[round]->waitForDisconnect()) << round;
        EXPECT_TRUE(silent[round + 1]->isConnected()) << round;
    }
    EXPECT_EQ(keep->ask("getid"), "<login>Ann");
    EXPECT_EQ(host().Plugins(), (QStringList{"keep", "late0", "late1"}));
}

// A plug-in that keeps asking and never reads is no longer heard once its answers pile up;
// the others are served meanwhile.
TEST_F(PluginWindowTest, APluginThatNeverReadsIsHeldBack)
{
    open();
    auto other = registered("other");
    QTcpSocket flood;
    flood.setReadBufferSize(4096); // what it does not read stays in the network
    flood.connectToHost(QHostAddress::LocalHost, form->PluginServer->port());
    ASSERT_TRUE(flood.waitForConnected(5000));
    flood.write("register flood\r\n");
    // Each answer carries the name back: far more than the network's buffers hold.
    const QByteArray ask = "getaddress " + QByteArray(4000, 'z') + "\r\n";
    flood.write(ask.repeated(6000));
    QPointer<platform::LineSocket> held;
    ASSERT_TRUE(WaitFor([&] {
        for (platform::LineSocket* c : form->PluginServer->connections())
            if (c->readingPaused())
                held = c;
        return !held.isNull();
    }, 20000));
    EXPECT_LE(held->unsentBytes(), platform::LineReadPauseBytes + 4096);
    EXPECT_EQ(other->ask("getid"), "<login>Ann");
    EXPECT_TRUE(held->readingPaused());
    EXPECT_EQ(host().Plugins(), (QStringList{"other", "flood"}));
}

TEST_F(PluginWindowTest, RemoteRegistrationNeedsTheSettingAndTheUsersPassword)
{
    QList<QStringList> notes;
    open();
    host().Hooks().sendENote = [&](const QString& from, const QString& to, const QString& text, bool confirm,
                                   const QString& link) {
        notes << QStringList{from, to, text, confirm ? "confirm" : "", link};
    };
    auto off = plugin();
    EXPECT_EQ(off->ask("registerssl ann pw r"), "<error.login>remote plugins disabled.");
    EXPECT_TRUE(off->waitForDisconnect());

    AllowRemotePlugins = true;
    for (const QByteArray& line : {QByteArray("registerssl ann nope r"), QByteArray("registerssl bob pw r"),
                                   QByteArray("registerssl ann pw "), QByteArray("registerssl ann  r")}) {
        auto wrong = plugin();
        EXPECT_EQ(wrong->ask(line), "<error.login>failed") << line.constData();
        EXPECT_TRUE(wrong->waitForDisconnect());
    }
    EXPECT_TRUE(notes.isEmpty());

    auto remote = plugin();
    // The password compares without case, as it was stored lower-cased.
    EXPECT_EQ(remote->ask("registerssl ANN PW R"), "<registeredSSL>r");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], (QStringList{"Ann", "Ann", "SSL connection from 127.0.0.1. ID: r. Login was successful",
                                     "confirm", ""}));
    EXPECT_EQ(remote->ask("registerssl ann pw r"), "<plugin.instance.exists>r");
    EXPECT_EQ(remote->ask("getid"), "<login>Ann");
}

TEST_F(PluginWindowTest, PluginMessagesTravelOverThePeerLinkUnderOwnKeysOnly)
{
    addContact("Bob");
    addContact("carol");
    open();
    auto bob = online("Bob");

    auto x = registered("x");
    auto y = registered("y");
    x->send("SendPluginMsg BOB X Hello  World ");
    EXPECT_EQ(bob->readLine(), peerLine("plugin.msg", "Ann", "x", "hello  world"));
    x->send("pluginstart bob x");
    EXPECT_EQ(bob->readLine(), peerLine("plugin.start", "Ann", "ann@example.com", "x"));
    x->send("getplugintable x bob");
    EXPECT_EQ(bob->readLine(), peerLine("getplugintable", "Ann", "x", ""));

    // Another connection's key, or one nobody holds: nothing goes out.
    EXPECT_EQ(x->ask("sendpluginmsg bob y hi"), "<command.error>sendpluginmsg bob y hi");
    EXPECT_EQ(x->ask("pluginstart bob y"), "<command.error>pluginstart bob y");
    EXPECT_EQ(x->ask("pluginstart bob zz"), "<command.error>pluginstart bob zz");
    // Subscriptions under a key the connection does not hold change nothing and say so.
    EXPECT_EQ(x->ask("seteventsnotificationon y"), "<message.error>no PIDkey found");
    EXPECT_EQ(x->ask("seteventsnotificationoff y"), "<message.error>no PIDkey found");
    EXPECT_EQ(x->ask("seteventsnotificationon zz"), "<message.error>no PIDkey found");
    x->send("getplugintable y bob");
    x->send("unregister y");
    EXPECT_TRUE(x->silentFor());
    EXPECT_TRUE(bob->silentFor(0));
    EXPECT_EQ(host().Plugins(), (QStringList{"x", "y"}));
    EXPECT_TRUE(host().EventPlugins().isEmpty());

    // Offline or unlisted buddies get nothing, and the plug-in no answer.
    x->send("sendpluginmsg carol x hi");
    x->send("sendpluginmsg zed x hi");
    EXPECT_TRUE(x->silentFor());

    // Incoming plug-in lines reach the one registered under their key.
    bob->send(peerLine("plugin.msg", "Bob", "x", "Move E2E4"));
    EXPECT_EQ(x->readLine(), "<plugin.msg>Bob x Move E2E4");
    bob->send(peerLine("plugin.accept", "Bob", "bob@example.com", "y"));
    EXPECT_EQ(y->readLine(), "<plugin.accept>Bob y");
    bob->send(peerLine("plugin.msg", "Bob", "nobody", "x"));
    EXPECT_TRUE(x->silentFor());
    EXPECT_TRUE(y->silentFor(0));
}

TEST_F(PluginWindowTest, LinesThatWouldNotFitAreNotWritten)
{
    // A long name makes the peer line longer than the plug-in's own line.
    LoginName = "Annabelle-Longname-Of-Somewhere";
    addContact("bob");
    open();
    auto bob = online("bob");
    auto x = registered("x");

    const QByteArray head = "sendpluginmsg bob x ";
    const QByteArray peerFits(4094 - peerLine("plugin.msg", LoginName, "x", "").size(), 'm');
    x->send(head + peerFits);
    EXPECT_EQ(bob->readLine()->size(), 4094);
    const QByteArray tooLong = peerFits + 'm';
    const QByteArray line = head + tooLong;
    ASSERT_LT(line.size() + 15 + 2, 4096); // the error fits; the peer line would not
    EXPECT_EQ(x->ask(line), "<command.error>" + line);
    EXPECT_TRUE(bob->silentFor(100));

    // A copy of a peer line that would not fit the plug-in's buffer is not written, and the
    // plug-in stays connected.
    EXPECT_EQ(x->ask("seteventsnotificationon x"), "<message.events>on");
    bob->send(peerLine("ping", "bob", "", QString(4060, 'p')));
    EXPECT_TRUE(x->silentFor());
    bob->send(peerLine("ping", "bob", "", "short"));
    EXPECT_EQ(x->readLine(), "<message.event.data>" + peerLine("ping", "bob", "", "short"));
    EXPECT_EQ(x->ask("getid"), "<login>" + B(LoginName));
}

TEST_F(PluginWindowTest, CloseGoesOnlyBetweenBuddiesWhosePluginsExchangedLines)
{
    addContact("bob");
    addContact("carol");
    open();
    auto bob = online("bob");
    auto carol = online("carol");
    auto x = registered("x");
    x->send("sendpluginmsg bob x hello");
    EXPECT_EQ(bob->readLine(), peerLine("plugin.msg", "Ann", "x", "hello"));

    // carol never played: her close does not end this game; bob's does.
    carol->send(peerLine("plugin.close", "carol", "x", "x"));
    EXPECT_TRUE(x->silentFor());
    bob->send(peerLine("plugin.close", "bob", "x", "x"));
    EXPECT_EQ(x->readLine(), "<plugin.close>bob x");

    // A buddy who sent lines to this plug-in counts too.
    auto z = registered("z");
    carol->send(peerLine("plugin.msg", "carol", "z", "hi"));
    EXPECT_EQ(z->readLine(), "<plugin.msg>carol z hi");

    // Disconnecting: plugin.close to those it exchanged lines with, nobody else.
    x->close();
    EXPECT_EQ(bob->readLine(), peerLine("plugin.close", "Ann", "x", "x"));
    EXPECT_TRUE(carol->silentFor(0));
    EXPECT_TRUE(WaitFor([&] { return host().Plugins() == QStringList{"z"}; }));

    // unregister sends none.
    EXPECT_EQ(z->ask("unregister z"), "<unregistered>z");
    EXPECT_TRUE(z->waitForDisconnect());
    EXPECT_TRUE(carol->silentFor());
    EXPECT_TRUE(host().Plugins().isEmpty());
}

TEST_F(PluginWindowTest, NotificationsAndEventCopies)
{
    addContact("bob");
    addContact("carol");
    open();
    auto one = plugin();
    EXPECT_EQ(one->ask("register a"), "<registered>a");
    EXPECT_EQ(one->ask("register b"), "<registered>b");
    auto two = registered("c");

    // Presence changes reach every registration, once per entry.
    auto bob = online("bob");
    EXPECT_EQ(one->readLine(), "<online>bob");
    EXPECT_EQ(one->readLine(), "<online>bob");
    EXPECT_EQ(two->readLine(), "<online>bob");
    bob->send(peerLine("away", "bob", "bob@example.com", "lunch"));
    EXPECT_EQ(two->readLine(), "<away>bob");
    EXPECT_EQ(one->readLine(), "<away>bob");
    EXPECT_EQ(one->readLine(), "<away>bob");

    EXPECT_EQ(two->ask("seteventsnotificationon c"), "<message.events>on");
    two->send("seteventsnotificationon c");
    EXPECT_TRUE(two->silentFor());
    const QByteArray ping = peerLine("ping", "bob", "", "");
    bob->send(ping);
    EXPECT_EQ(two->readLine(), "<message.event.data>" + ping);
    EXPECT_TRUE(one->silentFor(0));
    EXPECT_EQ(two->ask("seteventsnotificationoff c"), "<message.events>off");
    EXPECT_EQ(two->ask("seteventsnotificationoff c"), "<message.error>no PIDkey found");

    // A plug-in registered under two keys that disconnects leaves neither key behind.
    EXPECT_EQ(one->ask("seteventsnotificationon b"), "<message.events>on");
    one->close();
    EXPECT_TRUE(WaitFor([&] { return host().Plugins() == QStringList{"c"}; }));
    EXPECT_TRUE(host().EventPlugins().isEmpty());

    // A buddy going offline.
    bob->close();
    EXPECT_EQ(two->readLine(), "<offline>bob");
}

TEST_F(PluginWindowTest, WindowCommandsAndHooks)
{
    addContact("bob");
    addContact("carol");
    open();
    auto bob = online("bob");
    auto carol = online("carol");
    carol->send(peerLine("away", "carol", "carol@example.com", "out"));
    ASSERT_TRUE(WaitFor([&] { return buddy("carol")->Away; }));
    QStringList calls;
    PluginHooks& hooks = host().Hooks();
    hooks.composeENote = [&](const QString& to, QPoint, const QString& text, const QString& link) {
        calls << "compose " + to + "|" + text + "|" + link;
    };
    hooks.sendENote = [&](const QString& from, const QString& to, const QString& text, bool confirm, const QString&) {
        calls << "note " + from + ">" + to + "|" + text + (confirm ? "|confirm" : "");
    };
    hooks.openChatWindow = [&](const QString& name) { calls << "chat " + name; };
    hooks.sendFileRequest = [&](const QString& buddy, const QString& path) { calls << "file " + buddy + "|" + path; };
    hooks.drawAwayButton = [&](bool down) { calls << (down ? "button down" : "button up"); };
    hooks.showAwayDialog = [&] { calls << "away dialog"; };
    hooks.closeAwayDialog = [&] { calls << "away dialog closed"; };
    const QString file = dirs.programFile("Shared/My File.TXT");
    SuiteDirs::writeFile(file, "x");

    auto x = registered("x");
    const int left = form->WindowLeft();
    x->send("opennote bob  Hello There ");
    x->send("opennote carol");
    x->send("sendnote bob dock");
    x->send("openchat BOB");
    x->send("openchat carol"); // away: nothing
    x->send("sendfile bob " + B(file));
    x->send("setawayon");
    x->send("setnotaway");
    EXPECT_EQ(x->ask("getdockstate"), "<dockstate>undocked");
    EXPECT_EQ(form->WindowLeft(), left); // "sendnote bob dock" did not dock
    EXPECT_EQ(calls, (QStringList{"compose bob|hello there|", "compose carol||", "note Ann>bob|dock|confirm",
                                  "chat bob", "file bob|" + file, "button down", "away dialog", "button up",
                                  "away dialog closed"}));
    EXPECT_EQ(bob->readLine(), peerLine("notaway", "Ann", "ann@example.com", ""));
    EXPECT_FALSE(AwayMode);

    x->send("dockNOW");
    EXPECT_EQ(x->ask("getdockstate"), "<dockstate>docked");
    EXPECT_EQ(form->WindowLeft(), form->ScreenWidth() - 4);
    x->send("undock");
    EXPECT_EQ(x->ask("getdockstate"), "<dockstate>undocked");
    EXPECT_EQ(form->WindowLeft(), int(HomeLeft));
}

TEST_F(PluginWindowTest, CommandsThatWaitSurviveTheAskerClosing)
{
    addContact("bob");
    addContact("carol");
    open();
    auto other = registered("o");
    const QString file = dirs.programFile("f.txt");
    SuiteDirs::writeFile(file, "x");
    // The wizard and the file request run the event loop: other plug-ins are served meanwhile,
    // while the asker hangs up.
    std::unique_ptr<Client> asker;
    int waited = 0;
    const auto meanwhile = [&] {
        asker->close();
        EXPECT_EQ(other->ask("getid"), "<login>Ann");
        QTest::qWait(50);
        ++waited;
    };
    host().Hooks().openCreateWizard = [&](const QString&, const QString&) { meanwhile(); };
    host().Hooks().sendFileRequest = [&](const QString&, const QString&) { meanwhile(); };
    for (const QByteArray& line : {QByteArray("createbuddy carol"), "sendfile bob " + B(file),
                                   QByteArray("getonlinelist"), QByteArray("getofflinelist")}) {
        SCOPED_TRACE(line.constData());
        asker = registered("x");
        asker->send(line);
        asker->send("getid");
        if (line.startsWith("get"))
            asker->close();
        EXPECT_TRUE(WaitFor([&] { return host().Plugins() == QStringList{"o"}; }));
    }
    EXPECT_EQ(waited, 2);
    EXPECT_EQ(other->ask("getid"), "<login>Ann");
}

TEST_F(PluginWindowTest, GetUrlFetchesOnlyPlainWebAddresses)
{
    open();
    auto x = registered("x");
    const QString target = dirs.programFile("Down/got.txt");
    QDir().mkpath(QFileInfo(target).path());
    SuiteDirs::writeFile(target, "old");
    for (const QByteArray& url : {QByteArray("file:///etc/passwd"), QByteArray("http://ann:pw@127.0.0.1:1/x")}) {
        const QByteArray line = "geturl " + url + " " + B(target);
        EXPECT_EQ(x->ask(line), "<urldone>" + B(target).toLower()) << url.constData();
        EXPECT_EQ(SuiteDirs::readFile(target), "old");
    }
    // A web address is fetched (here nothing answers), into the file found ignoring case.
    EXPECT_EQ(x->ask("geturl http://127.0.0.1:1/x " + B(target)), "<urldone>" + B(target).toLower());
    EXPECT_FALSE(QFileInfo::exists(target));
    x->send("geturl http://127.0.0.1:1/x");
    EXPECT_TRUE(x->silentFor());
}

// Every download of "geturl" has its bounds (made small here): an answer that never ends or
// trickles on ends there, and leaves no file.
TEST_F(PluginWindowTest, GetUrlOfAnEndlessOrTricklingAnswerEndsAtItsBound)
{
    open();
    auto x = registered("x");
    const platform::ScopedHttpBounds small({256 * 1024, 500});
    const QString target = dirs.programFile("got.txt");
    for (const auto body : {platform::HostileHttpPeer::Body::Endless, platform::HostileHttpPeer::Body::Trickle}) {
        SCOPED_TRACE(static_cast<int>(body));
        platform::HostileHttpPeer server(body);
        SuiteDirs::writeFile(target, "old");
        EXPECT_EQ(x->ask("geturl " + B(server.url()) + " " + B(target)), "<urldone>" + B(target).toLower());
        EXPECT_EQ(server.requests(), 1);
        EXPECT_GT(server.bytesSent(), 0);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_EQ(x->ask("getid"), "<login>Ann");
}

// While one plug-in's "geturl" waits on a server that never answers, the window goes on:
// another plug-in registers and is answered. The asker's own next line is handled only after
// its "<urldone>".
TEST_F(PluginWindowTest, GetUrlWaitsOnlyForTheAsker)
{
    open();
    // Far beyond the test's own steps: the download ends when the server hangs up.
    const platform::ScopedHttpBounds bounds({1024 * 1024, 20000});
    SilentWebServer server;
    const QString target = dirs.programFile("got.txt");
    auto x = registered("x");
    x->send("geturl " + server.url() + " " + B(target));
    x->send("getid");
    ASSERT_TRUE(WaitFor([&] { return server.waiting() == 1; }));
    auto y = registered("y");
    EXPECT_EQ(y->ask("getid"), "<login>Ann");
    EXPECT_EQ(host().Plugins(), (QStringList{"x", "y"}));
    EXPECT_TRUE(x->silentFor(50));
    EXPECT_EQ(host().DownloadsRunning(), 1);

    server.hangUp();
    EXPECT_EQ(x->readLine(), "<urldone>" + B(target).toLower());
    EXPECT_EQ(x->readLine(), "<login>Ann");
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(host().DownloadsRunning(), 0);
}

// A download nobody waits for any more ends early, and downloads at once are bounded: the rest
// wait their turn, each asker's lines held behind its own.
TEST_F(PluginWindowTest, GetUrlsEndWithTheirAskerAndWaitTheirTurn)
{
    open();
    const platform::ScopedHttpBounds bounds({1024 * 1024, 20000});
    const QString target = dirs.programFile("got.txt");
    const QByteArray done = "<urldone>" + B(target).toLower();
    {
        SCOPED_TRACE("the asker hangs up");
        SilentWebServer server;
        auto x = registered("x");
        x->send("geturl " + server.url() + " " + B(target));
        ASSERT_TRUE(WaitFor([&] { return server.waiting() == 1; }));
        x->close();
        EXPECT_TRUE(WaitFor([&] { return server.waiting() == 0 && host().DownloadsRunning() == 0; }));
        EXPECT_TRUE(WaitFor([&] { return host().Plugins().isEmpty(); }));
    }
    {
        SCOPED_TRACE("more askers than places");
        SilentWebServer server;
        std::vector<std::unique_ptr<Client>> askers;
        const int count = PluginDownloadsAtOnce + 2;
        for (int i = 0; i < count; ++i) {
            askers.push_back(registered("p" + QByteArray::number(i)));
            askers.back()->send("geturl " + server.url() + " " + B(target));
            askers.back()->send("getid");
        }
        ASSERT_TRUE(WaitFor([&] { return host().DownloadsWaiting() == 2; }));
        ASSERT_TRUE(WaitFor([&] { return server.waiting() == PluginDownloadsAtOnce; }));
        EXPECT_EQ(host().DownloadsRunning(), PluginDownloadsAtOnce);
        EXPECT_EQ(registered("other")->ask("getid"), "<login>Ann");
        // Hung up on, the first ones end and the waiting ones take their places.
        server.hangUp();
        ASSERT_TRUE(WaitFor([&] { return server.callers() == count; }));
        server.hangUp();
        for (auto& asker : askers) {
            EXPECT_EQ(asker->readLine(), done);
            EXPECT_EQ(asker->readLine(), "<login>Ann");
        }
        EXPECT_EQ(server.callers(), count);
    }
    {
        SCOPED_TRACE("more held lines than the bound");
        SilentWebServer server;
        auto x = registered("x");
        x->send("geturl " + server.url() + " " + B(target));
        for (int i = 0; i < PluginHeldLines + 2; ++i)
            x->send("getid");
        EXPECT_EQ(x->readLine(), "<command.error>getid");
        EXPECT_EQ(x->readLine(), "<command.error>getid");
        server.hangUp();
        EXPECT_EQ(x->readLine(), done);
        for (int i = 0; i < PluginHeldLines; ++i)
            ASSERT_EQ(x->readLine(), "<login>Ann") << i;
        EXPECT_TRUE(x->silentFor(50));
    }
    {
        SCOPED_TRACE("the session ends");
        SilentWebServer server;
        auto x = registered("x");
        x->send("geturl " + server.url() + " " + B(target));
        x->send("getid");
        ASSERT_TRUE(WaitFor([&] { return server.waiting() == 1; }));
        host().Close();
        EXPECT_TRUE(WaitFor([&] { return server.waiting() == 0; }));
        // The ended download calls nothing back: no "<urldone>", and no held line handled.
        EXPECT_TRUE(x->silentFor(200));
    }
    {
        SCOPED_TRACE("the window goes");
        open();
        SilentWebServer server;
        auto x = registered("x");
        x->send("geturl " + server.url() + " " + B(target));
        ASSERT_TRUE(WaitFor([&] { return server.waiting() == 1; }));
        const QPointer<PluginHost> gone(&host());
        delete form.data();
        ASSERT_TRUE(gone.isNull());
        EXPECT_TRUE(WaitFor([&] { return server.waiting() == 0; }));
        EXPECT_TRUE(x->waitForDisconnect());
    }
}
