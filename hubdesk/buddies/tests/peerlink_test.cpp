// The peer link's server side against raw TCP peers on loopback: the hello and its answers,
// strangers' requests, the connection limit, the sender check, every command word, and the
// status sender.
#include "peertestkit.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "printers.h"
#include "recorders.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

using namespace hubdesk;
using namespace peertest;

namespace {

const QByteArray Accepted(1, HelloAccepted);
const QByteArray RefusedUnknown(1, HelloRefusedUnknown);
const QByteArray Refused(1, HelloRefused);

class PeerLinkTest : public PeerFixture {};

// --- the hello ---

TEST_F(PeerLinkTest, HelloIsAnsweredByItsPrecedence)
{
    addContact("ann");
    addContact("dave", "BLOCK=1\r\n");
    addContact("unknown", "BLOCK=1\r\n");
    struct Case {
        const char* sender;
        const char* callee;
        QByteArray answer;
    };
    const Case cases[] = {
        {"ann", "carol", Refused},            // meant for another user, even from a buddy
        {"Unknown", "carol", Refused},        // the wrong callee comes first
        {"Unknown", "bob", RefusedUnknown},   // "unknown" in any case
        {"UNKNOWN", "BOB", RefusedUnknown},   // before blocked, though unknown.cnt is blocked
        {"dave", "bob", Refused},             // blocked here
        {"DAVE", "bob", Refused},             // whatever case he writes his name in
        {"ann", "BOB", Accepted},             // the callee compared without case
    };
    for (const Case& c : cases) {
        auto peer = hello(c.sender, c.callee);
        EXPECT_EQ(peer->readLine(), c.answer) << c.sender << " calling " << c.callee;
        // A refused caller has had his answer, and his connection goes with it; an accepted
        // one stays.
        if (c.answer == Accepted) {
            EXPECT_TRUE(peer->silentFor(20));
            EXPECT_TRUE(peer->isConnected()) << c.sender;
        } else {
            EXPECT_TRUE(peer->waitForDisconnect()) << c.sender << " calling " << c.callee;
        }
    }
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    EXPECT_FALSE(model().IsBuddyOnline("dave"));
    EXPECT_TRUE(events.requests.isEmpty());
}

TEST_F(PeerLinkTest, AcceptedHelloSetsTheBuddyOnlineUntilHisConnectionCloses)
{
    addContact("ann");
    events.take();
    auto peer = hello("ann", "bob", "ann@mail.example");
    ASSERT_EQ(peer->readLine(), Accepted);

    Tbuddy* ann = buddy("ann");
    EXPECT_TRUE(ann->Online);
    EXPECT_EQ(ann->KeepAlive, OnlineKeepAlive);
    EXPECT_EQ(ann->Address, "127.0.0.1");
    EXPECT_EQ(contactValue("ann", "online"), "1");
    EXPECT_EQ(contactValue("ann", "email"), "ann@mail.example");
    EXPECT_TRUE(link->IsPeerConnected("ANN"));
    EXPECT_EQ(link->GetBuddySocket("ann"), model().Connections().connectionOf("ann"));
    EXPECT_EQ(events.take(), QStringList({"copy " + QString::fromLatin1(line("inf", "ann", "ann@mail.example", "bob")),
                                          "strip ann on", "all <online>ann"}));

    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ann->Online; }, 5000));
    EXPECT_EQ(contactValue("ann", "online"), "0");
    EXPECT_FALSE(link->IsPeerConnected("ann"));
    EXPECT_TRUE(ann->Address.isEmpty());
    EXPECT_EQ(events.take(), QStringList({"strip ann off", "all <offline>ann"}));
}

TEST_F(PeerLinkTest, ClosedConnectionsTakeOnlyTheirOwnBuddyOffline)
{
    // Connections ending at the front, the back and the middle of the register, and a buddy
    // whose file spells his name in another case than his hello.
    const QStringList names = {"ann", "Carl", "dora", "eve"};
    for (const QString& name : names)
        addContact(name);
    std::map<QString, std::unique_ptr<RawPeer>> peers;
    for (const QString& name : names)
        peers[name] = online(name == "Carl" ? QStringLiteral("CARL") : name);
    for (const QString& gone : {QStringLiteral("ann"), QStringLiteral("eve"), QStringLiteral("Carl")}) {
        peers[gone]->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline(gone); }, 5000)) << gone.toStdString();
        EXPECT_FALSE(link->IsPeerConnected(gone)) << gone.toStdString();
        EXPECT_EQ(contactValue(gone, "online"), "0") << gone.toStdString();
    }
    EXPECT_TRUE(model().IsBuddyOnline("dora"));
    EXPECT_EQ(model().Connections().count(), 1);
    EXPECT_EQ(model().Connections().name(0), "dora");
    // The one left is still served on his connection.
    link->SendPeerLine("dora", "ping", QString());
    EXPECT_EQ(peers["dora"]->readLine(), line("ping", "bob", "bob@example.com"));
}

// Anyone can say a buddy's hello from her address and then hang up: she stays online on her
// own connection, her countdown runs on as it was, and the lines for her go there.
TEST_F(PeerLinkTest, AForgedHelloThatEndsLeavesTheBuddyOnlineOnHerOwnConnection)
{
    addContact("ann");
    const struct {
        const char* how;
        std::function<void(RawPeer&)> end;
    } cases[] = {
        {"it hangs up", [](RawPeer& forged) { forged.close(); }},
        {"its line overruns the buffer",
         [](RawPeer& forged) { forged.send(line("away", "ann", "", QString(PeerLinkBufferSize, 'x'))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto ann = online("ann");
        const QPointer<QObject> own = model().Connections().connectionOf("ann");
        auto forged = hello("ann");
        ASSERT_EQ(forged->readLine(), Accepted);
        ASSERT_NE(model().Connections().connectionOf("ann"), own.data());
        buddy("ann")->KeepAlive = 100;
        events.take();

        c.end(*forged);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !model().IsBuddyOnline("ann") || model().Connections().connectionOf("ann") == own.data();
        }, 5000));
        EXPECT_TRUE(model().IsBuddyOnline("ann"));
        EXPECT_EQ(link->GetBuddySocket("ann"), own.data());
        EXPECT_EQ(buddy("ann")->KeepAlive, 100);
        EXPECT_EQ(contactValue("ann", "online"), "1");
        EXPECT_TRUE(events.take().filter(QRegularExpression("off")).isEmpty());
        ASSERT_TRUE(link->SendPeerLine("ann", "chat", "{\\rtf1 hi}"));
        EXPECT_EQ(ann->readLine(), line("chat", "bob", "bob@example.com", "{\\rtf1 hi}"));

        ann->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann"); }, 5000));
    }
}

// A buddy taken offline while a connection she has been online on still stands (a forged
// "blockme" on another one) shows online again at her next ping there; not once blocked.
TEST_F(PeerLinkTest, APingOnAConnectionOfHersShowsAnOfflineBuddyOnline)
{
    const struct {
        const char* why;
        bool blocked;
    } cases[] = {
        {"listed", false},
        {"blocked meanwhile", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        addContact("ann");
        auto ann = online("ann");
        const QPointer<QObject> own = model().Connections().connectionOf("ann");
        auto forged = hello("ann");
        ASSERT_EQ(forged->readLine(), Accepted);
        forged->send(line("blockme", "ann"));
        ASSERT_TRUE(forged->waitForDisconnect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann"); }, 5000));
        if (c.blocked)
            model().BlockBuddy(buddy("ann"));
        events.take();

        ASSERT_TRUE(drain(*ann, "ann")); // her ping
        EXPECT_EQ(model().IsBuddyOnline("ann"), !c.blocked);
        if (!c.blocked) {
            EXPECT_EQ(link->GetBuddySocket("ann"), own.data());
            EXPECT_EQ(contactValue("ann", "online"), "1");
            EXPECT_EQ(events.take(), QStringList({"strip ann on", "all <online>ann"}));
            ASSERT_TRUE(link->SendPeerLine("ann", "note", "x"));
            EXPECT_EQ(ann->readLine(), line("note", "bob", "bob@example.com", "x"));
        }
        ann->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann"); }, 5000));
        model().DeleteBuddy("ann", false);
    }
}

TEST_F(PeerLinkTest, AUserWhoIsAwayTellsAnAcceptedCallerAtOnce)
{
    addContact("ann");
    AwayMode = true;
    AwayMessage = "out to lunch";
    auto peer = hello("ann");
    EXPECT_EQ(peer->readLine(), Accepted);
    EXPECT_EQ(peer->readLine(), line("away", "bob", "bob@example.com", "out to lunch"));
}

TEST_F(PeerLinkTest, NothingIsAnsweredBeforeTheLogIn)
{
    addContact("ann");
    LoggedIn = false;
    auto peer = hello("ann");
    // The event-subscribed plug-ins still get their copy, and that is all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.events.isEmpty(); }, 5000));
    EXPECT_TRUE(peer->silentFor(20));
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
    EXPECT_EQ(events.take(), QStringList({"copy " + QString::fromLatin1(line("inf", "ann", "ann@example.com", "bob"))}));
}

// --- strangers ---

TEST_F(PeerLinkTest, AStrangerIsAnsweredOnlyOnceTheUserDecides)
{
    auto first = hello("zed", "bob", "zed@mail.example");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.requests.size() == 1; }, 5000));
    const PeerRequest request = events.requests.first();
    EXPECT_EQ(request.mode, RequestMode::AddBuddy);
    EXPECT_EQ(request.buddy, "zed");
    EXPECT_EQ(request.param1, "zed@mail.example");
    EXPECT_EQ(request.text, "ZED is requesting to be added to your buddy list.\rEmail: zed@mail.example\r"
                            "Do you want to accept?");
    EXPECT_TRUE(link->IsRequestPending("ZED"));

    // While the first waits: a second hello from him gets no answer and no second request.
    // On his waiting connection it changes nothing (the 0xFD that follows shows nothing came
    // before it); another connection of his is closed, so it waits for nothing. Until
    // accepted, nothing but a hello is taken from his connection.
    first->send(line("inf", "zed", "zed@mail.example", "bob"));
    first->send(line("away", "zed", "", "gone"));
    first->send(line("inf", "Unknown", "", "bob"));
    EXPECT_EQ(first->readLine(), RefusedUnknown);
    auto second = hello("Zed");
    second->send(line("inf", "Unknown", "", "bob"));
    EXPECT_TRUE(second->waitForDisconnect());
    EXPECT_FALSE(second->readLine(0));
    EXPECT_TRUE(first->isConnected());
    EXPECT_EQ(events.requests.size(), 1);
    EXPECT_FALSE(QFile::exists(contactPath("zed")));

    link->AcceptAddBuddyRequest(request);
    EXPECT_EQ(first->readLine(), Accepted);
    EXPECT_TRUE(model().IsBuddyOnline("zed"));
    EXPECT_FALSE(model().IsBuddyAway("zed"));
    EXPECT_EQ(contactValue("zed", "UserID"), "zed");
    EXPECT_EQ(contactValue("zed", "UserRef"), "zed");
    EXPECT_EQ(contactValue("zed", "email"), "zed@mail.example");
    EXPECT_EQ(contactValue("zed", "online"), "1");

    // Accepted, his connection is his.
    first->send(line("away", "zed", "", "back soon"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyAway("zed"); }, 5000));
    EXPECT_EQ(buddy("zed")->AwayText, "back soon");

    link->EndAddBuddyRequest("zed");
    EXPECT_TRUE(link->PendingRequests().isEmpty());
}

TEST_F(PeerLinkTest, ARejectedStrangerIsDeclinedAndMayAskAgainOnceTheDialogClosed)
{
    auto peer = hello("zed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.requests.size() == 1; }, 5000));
    link->RejectAddBuddyRequest(events.requests.first());
    EXPECT_EQ(peer->readLine(), line("decline", "bob", "", ""));
    EXPECT_FALSE(QFile::exists(contactPath("zed")));
    EXPECT_EQ(buddy("zed"), nullptr);

    peer->send(line("inf", "zed", "", "bob"));
    peer->send(line("inf", "Unknown", "", "bob"));
    EXPECT_EQ(peer->readLine(), RefusedUnknown);
    EXPECT_EQ(events.requests.size(), 1); // still pending: his dialog is open

    link->EndAddBuddyRequest("zed");
    peer->send(line("inf", "zed", "", "bob"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.requests.size() == 2; }, 5000));
}

TEST_F(PeerLinkTest, AStrangerWhoHungUpIsStillAddedWhenAccepted)
{
    auto peer = hello("zed", "bob", "zed@mail.example");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.requests.size() == 1; }, 5000));
    const PeerRequest request = events.requests.first();
    peer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return request.connection.isNull(); }, 5000));
    events.take();
    // (Connected, adding him would start the look-up of the log-in job.)
    Connected = false;
    link->AcceptAddBuddyRequest(request);
    ASSERT_NE(buddy("zed"), nullptr);
    EXPECT_FALSE(buddy("zed")->Online);
    EXPECT_EQ(contactValue("zed", "email"), "zed@mail.example");
    EXPECT_TRUE(events.take().contains("all <created>zed"));
}

TEST_F(PeerLinkTest, AStrangerWhoseNameCannotBeAFileNameIsDropped)
{
    // Unanswered and closed: the hello that follows is not taken.
    for (const char* name : {"../evil", "a/b", "a\\b", "..", "x y", "c:a"}) {
        auto peer = hello(name);
        peer->send(line("inf", "Unknown", "", "bob"));
        EXPECT_TRUE(peer->waitForDisconnect()) << name;
        EXPECT_FALSE(peer->readLine(0)) << name;
    }
    EXPECT_TRUE(events.requests.isEmpty());
    EXPECT_TRUE(link->PendingRequests().isEmpty());
    // Nothing was written outside bob's folder either.
    EXPECT_FALSE(QFile::exists(orvik::JoinPath(dirs.windowsDir(), "my friends", "evil.cnt")));
}

TEST_F(PeerLinkTest, AStrangerWhoseHelloFindsNoRequestDialogIsClosedUnanswered)
{
    // The request dialogs are full (or there are none): nothing waits for the user, so the
    // stranger has had his answer, and the hello behind his is not taken.
    events.dialogs = false;
    auto peer = hello("zed");
    peer->send(line("inf", "Unknown", "", "bob"));
    EXPECT_TRUE(peer->waitForDisconnect());
    EXPECT_FALSE(peer->readLine(0));
    EXPECT_EQ(events.requests.size(), 1);
    EXPECT_FALSE(link->IsRequestPending("zed"));
    EXPECT_EQ(buddy("zed"), nullptr);
}

// --- the server ---

TEST_F(PeerLinkTest, TheServerTakesAHundredConnectionsAndOneAddressHoldsFewOfThem)
{
    EXPECT_EQ(server.maxConnections(), PeerLinkMaxConnections);
    EXPECT_EQ(server.bufferSize(), PeerLinkBufferSize);
    // Silent callers from one address: eight wait for their hello, and each newcomer past
    // them closes the oldest.
    const int extra = 4;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < PeerWaitingPerAddress + extra; ++i)
        peers.push_back(std::make_unique<RawPeer>(port(), QHostAddress("127.0.0.2")));
    for (int i = 0; i < extra; ++i)
        EXPECT_TRUE(peers[i]->waitForDisconnect()) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress; }, 5000));
    for (int i = extra; i < int(peers.size()); ++i)
        EXPECT_TRUE(peers[i]->isConnected()) << i;

    // Other addresses are not held up, and a waiting caller who is accepted no longer waits:
    // his place is free for the next newcomer from his address, and the one after that
    // closes the oldest still waiting, not him.
    addContact("ann");
    addContact("carl");
    auto other = hello("ann");
    EXPECT_EQ(other->readLine(), Accepted);
    RawPeer& carl = *peers[extra];
    carl.send(line("inf", "carl", "", "bob"));
    EXPECT_EQ(carl.readLine(), Accepted);
    RawPeer next(port(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress + 2; }, 5000));
    RawPeer after(port(), QHostAddress("127.0.0.2"));
    EXPECT_TRUE(peers[extra + 1]->waitForDisconnect());
    for (RawPeer* newcomer : {&next, &after}) {
        newcomer->send(line("inf", "Unknown", "", "bob"));
        EXPECT_EQ(newcomer->readLine(), RefusedUnknown);
    }
    EXPECT_TRUE(carl.isConnected());
    EXPECT_TRUE(model().IsBuddyOnline("carl"));
}

// A stranger at a buddy's address (the same machine or NAT) holds its eight waiting places in
// one of four ways, re-opening every connection that is closed: the buddy, whose hello
// follows his connect, is still answered.
TEST_F(PeerLinkTest, AStrangerAtABuddysAddressCannotShutHimOut)
{
    // Only what happens on the wire ends connections here.
    link->setHelloTimeoutMs(600000);
    addContact("ann");
    const QByteArray halfHello = QByteArray(1, PeerLineMarker) + "inf,zed,\"zed@example.com";
    const struct {
        const char* way;
        QByteArray says;       // sent as it is on each connection
        QByteArray answer;     // what bob answers, nothing when he waits
    } ways[] = {
        {"silent", {}, {}},
        {"half a hello", halfHello, {}},
        {"a hello for another user", line("inf", "zed", "", "carol") + "\r\n", Refused},
        {"an unknown hello", line("inf", "Unknown", "", "bob") + "\r\n", RefusedUnknown},
    };
    int from = 2;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(from++));
        std::vector<std::unique_ptr<RawPeer>> stranger;
        const auto openOne = [&] {
            stranger.push_back(std::make_unique<RawPeer>(port(), address));
            if (!w.says.isEmpty())
                stranger.back()->sendRaw(w.says);
            if (!w.answer.isEmpty()) {
                EXPECT_EQ(stranger.back()->readLine(), w.answer);
                EXPECT_TRUE(stranger.back()->waitForDisconnect());
            }
        };
        for (int i = 0; i < PeerWaitingPerAddress; ++i)
            openOne();
        if (w.answer.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress; }, 5000));
        }

        // The buddy connects; before his hello the stranger re-opens what was closed.
        RawPeer ann(port(), address);
        if (w.answer.isEmpty()) {
            ASSERT_TRUE(stranger[0]->waitForDisconnect());
            openOne();
            ASSERT_TRUE(stranger[1]->waitForDisconnect());
        } else {
            for (int i = 0; i < PeerWaitingPerAddress; ++i)
                openOne();
        }
        ann.send(line("inf", "ann", "ann@example.com", "bob"));
        EXPECT_EQ(ann.readLine(), Accepted);
        EXPECT_TRUE(model().IsBuddyOnline("ann"));

        stranger.clear();
        ann.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann") && server.openConnections() == 0; }, 5000));
    }
}

// Strangers whose hellos wait for the user's decision have said their hello: however many
// there are from one address, a listed buddy behind the same address still gets in.
// The buddy's hello comes with his connect, and eight more callers from his address come right
// behind him, before the client has read anything: nobody is closed unheard, the buddy is
// answered, and the address is then back at its eight waiting places, the oldest closed.
TEST_F(PeerLinkTest, CallersComingAtOnceBehindABuddyCloseOnlyTheOldestAfterHisHelloIsRead)
{
    link->setHelloTimeoutMs(600000);
    addContact("ann");
    const QHostAddress shared("127.0.0.2");
    std::vector<std::unique_ptr<RawPeer>> before;
    for (int i = 0; i < PeerWaitingPerAddress; ++i)
        before.push_back(std::make_unique<RawPeer>(port(), shared));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress; }, 5000));

    // All of these wait to be taken at once.
    auto ann = RawPeer::behindTheEventLoop(port(), shared);
    ann->send(line("inf", "ann", "ann@example.com", "bob"));
    std::vector<std::unique_ptr<RawPeer>> behind;
    for (int i = 0; i < PeerWaitingPerAddress; ++i)
        behind.push_back(RawPeer::behindTheEventLoop(port(), shared));
    ASSERT_TRUE(ann->isConnected());

    EXPECT_EQ(ann->readLine(), Accepted);
    for (auto& caller : before)
        EXPECT_TRUE(caller->waitForDisconnect());
    for (auto& caller : behind)
        EXPECT_TRUE(caller->isConnected());
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    EXPECT_EQ(server.openConnections(), PeerWaitingPerAddress + 1);
}

// A buddy's client may be slow to write its hello: until his moment to say it is over, callers
// coming behind him from his address do not close him, however many; the oldest, whose moment
// is over, make room instead. (The clock only moves when the test moves it.)
TEST_F(PeerLinkTest, ACallerIsNotClosedToMakeRoomBeforeHisMomentToSayHelloIsOver)
{
    link->setHelloTimeoutMs(600000);
    platform::FakeClock clock;
    addContact("ann");
    const QHostAddress shared("127.0.0.2");
    std::vector<std::unique_ptr<RawPeer>> old;
    for (int i = 0; i < PeerWaitingPerAddress; ++i)
        old.push_back(std::make_unique<RawPeer>(port(), shared));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress; }, 5000));
    clock.advance(PeerHelloGraceMs);

    auto ann = RawPeer::behindTheEventLoop(port(), shared);
    std::vector<std::unique_ptr<RawPeer>> behind;
    for (int i = 0; i < PeerWaitingPerAddress; ++i)
        behind.push_back(RawPeer::behindTheEventLoop(port(), shared));
    for (auto& caller : old)
        EXPECT_TRUE(caller->waitForDisconnect());
    ann->send(line("inf", "ann", "ann@example.com", "bob"));
    EXPECT_EQ(ann->readLine(), Accepted);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));

    // Once their moment is over, the next newcomer closes the oldest of those behind her.
    clock.advance(PeerHelloGraceMs);
    RawPeer next(port(), shared);
    EXPECT_TRUE(behind.front()->waitForDisconnect());
    for (std::size_t i = 1; i < behind.size(); ++i)
        EXPECT_TRUE(behind[i]->isConnected()) << i;
    EXPECT_TRUE(next.isConnected());
}

TEST_F(PeerLinkTest, StrangersAwaitingTheUserDoNotShutTheirAddressOut)
{
    addContact("ann");
    std::vector<std::unique_ptr<RawPeer>> strangers;
    for (int i = 0; i < PeerWaitingPerAddress + 2; ++i) {
        strangers.push_back(std::make_unique<RawPeer>(port(), QHostAddress("127.0.0.2")));
        const QString name = QStringLiteral("stranger%1").arg(i);
        strangers.back()->send(line("inf", name, name + "@example.com", "bob"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.requests.size() == i + 1; }, 5000)) << i;
    }
    RawPeer ann(port(), QHostAddress("127.0.0.2"));
    ann.send(line("inf", "ann", "ann@example.com", "bob"));
    EXPECT_EQ(ann.readLine(), Accepted);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    // The strangers still wait for the user, unanswered.
    for (auto& stranger : strangers)
        EXPECT_TRUE(stranger->isConnected());
    EXPECT_TRUE(strangers.front()->silentFor(0));
}

// Strangers whose hellos find the request dialogs full have had their answer: their connections
// go at once, and a buddy behind their address is answered right after them.
TEST_F(PeerLinkTest, StrangersTurnedAwayByFullDialogsDoNotShutTheirAddressOut)
{
    // Only the strangers' own hellos end their connections here.
    link->setHelloTimeoutMs(600000);
    addContact("ann");
    events.dialogs = false;
    // Each stays as long as bob keeps his connection.
    std::vector<std::unique_ptr<RawPeer>> strangers;
    for (int i = 0; i < PeerWaitingPerAddress + 2; ++i) {
        strangers.push_back(std::make_unique<RawPeer>(port(), QHostAddress("127.0.0.2")));
        RawPeer& stranger = *strangers.back();
        const QString name = QStringLiteral("stranger%1").arg(i);
        // A connection still read would answer the hello behind his 0xFD.
        stranger.send(line("inf", name, name + "@example.com", "bob"));
        stranger.send(line("inf", "Unknown", "", "bob"));
        EXPECT_TRUE(stranger.waitForDisconnect()) << i;
        EXPECT_FALSE(stranger.readLine(0)) << i;
        EXPECT_EQ(events.requests.size(), i + 1);
    }
    EXPECT_TRUE(link->PendingRequests().isEmpty());
    RawPeer ann(port(), QHostAddress("127.0.0.2"));
    ann.send(line("inf", "ann", "ann@example.com", "bob"));
    EXPECT_EQ(ann.readLine(), Accepted);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
}

TEST_F(PeerLinkTest, AtTheLimitANewcomerReplacesTheOldestCallerStillWaiting)
{
    server.setMaxConnections(5);
    addContact("ann");
    addContact("carl");
    auto ann = online("ann");
    // Three waiting callers from three addresses, then carl: the place is full.
    std::vector<std::unique_ptr<RawPeer>> waiting;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        waiting.push_back(std::make_unique<RawPeer>(port(), QHostAddress(QString::fromLatin1(from))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == int(waiting.size()) + 1; }, 5000));
    }
    auto carl = online("carl");

    struct Step {
        const char* from;
        int replaced; // index into waiting of the caller who makes room
    };
    for (const Step& step : {Step{"127.0.0.5", 0}, Step{"127.0.0.6", 1}}) {
        // The one replaced goes as the newcomer is taken; the newcomers' hellos follow below.
        waiting.push_back(std::make_unique<RawPeer>(port(), QHostAddress(QString::fromLatin1(step.from))));
        EXPECT_TRUE(waiting[step.replaced]->waitForDisconnect()) << step.from;
    }
    EXPECT_TRUE(waiting[2]->isConnected());
    // The buddies with accepted hellos are never the ones replaced.
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    EXPECT_TRUE(model().IsBuddyOnline("carl"));
    EXPECT_TRUE(ann->silentFor(20) && ann->isConnected());
    EXPECT_TRUE(carl->isConnected());

    // With nobody waiting, a caller past the limit is refused.
    waiting[2]->send(line("inf", "ann", "", "bob"));
    waiting[3]->send(line("inf", "carl", "", "bob"));
    waiting[4]->send(line("inf", "ann", "", "bob"));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(waiting[i]->readLine(), Accepted) << i;
    RawPeer extra(port(), QHostAddress("127.0.0.7"));
    EXPECT_TRUE(extra.waitForDisconnect());
}

TEST_F(PeerLinkTest, AtTheLimitAFullAddressMakesRoomFromItsOwnCallers)
{
    // The place is full: a buddy, one waiting caller from one address, eight from another.
    server.setMaxConnections(PeerWaitingPerAddress + 2);
    addContact("ann");
    auto ann = online("ann");
    RawPeer lone(port(), QHostAddress("127.0.0.3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 2; }, 5000));
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int i = 0; i < PeerWaitingPerAddress; ++i)
        crowd.push_back(std::make_unique<RawPeer>(port(), QHostAddress("127.0.0.2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == PeerWaitingPerAddress + 2; }, 5000));

    // A newcomer from the full address closes its oldest, not the older caller elsewhere.
    RawPeer newcomer(port(), QHostAddress("127.0.0.2"));
    EXPECT_TRUE(crowd.front()->waitForDisconnect());
    newcomer.send(line("inf", "ann", "", "bob"));
    EXPECT_EQ(newcomer.readLine(), Accepted);
    EXPECT_TRUE(lone.isConnected());
    EXPECT_TRUE(ann->isConnected());
}

TEST_F(PeerLinkTest, ACallerWithoutAnAcceptedHelloIsClosedAfterTheTimeOut)
{
    link->setHelloTimeoutMs(300);
    addContact("ann");
    auto silent = std::make_unique<RawPeer>(port());
    auto half = std::make_unique<RawPeer>(port());
    half->sendRaw(QByteArray(1, PeerLineMarker) + "inf,ann,");
    auto refused = hello("Unknown");
    EXPECT_EQ(refused->readLine(), RefusedUnknown);
    auto buddyPeer = hello("ann");
    EXPECT_EQ(buddyPeer->readLine(), Accepted);
    auto stranger = hello("zed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->IsRequestPending("zed"); }, 5000));

    EXPECT_TRUE(silent->waitForDisconnect(3000));
    EXPECT_TRUE(half->waitForDisconnect(3000));
    EXPECT_TRUE(refused->waitForDisconnect(3000));
    // The accepted buddy stays, and so does the stranger while the user decides...
    EXPECT_TRUE(buddyPeer->silentFor(700));
    EXPECT_TRUE(buddyPeer->isConnected());
    EXPECT_TRUE(stranger->isConnected());
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    // ...and goes once the user has turned him down.
    link->RejectAddBuddyRequest(events.requests.first());
    link->EndAddBuddyRequest("zed");
    EXPECT_EQ(stranger->readLine(), line("decline", "bob"));
    EXPECT_TRUE(stranger->waitForDisconnect(3000));
}

TEST_F(PeerLinkTest, ALineLongerThanTheBufferClosesItsConnection)
{
    addContact("ann");
    auto peer = online("ann");
    peer->send(line("away", "ann", "", QString(PeerLinkBufferSize, 'x')));
    EXPECT_TRUE(peer->waitForDisconnect());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann"); }, 5000));
}

TEST_F(PeerLinkTest, ALineWithoutASenderClosesItsConnection)
{
    addContact("ann");
    auto peer = online("ann");
    peer->send(QByteArray(1, PeerLineMarker) + "ping, \t,\"\",\"\"");
    EXPECT_TRUE(peer->waitForDisconnect());
}

TEST_F(PeerLinkTest, ALineWithoutASenderIsCopiedWhereTheConnectionTakesItThenClosed)
{
    addContact("ann");
    const QByteArray marker(1, PeerLineMarker);
    const struct {
        const char* why;
        bool annsConnection;  // else a fresh connection, bound to nobody yet
        QByteArray line;
        bool copied;
    } cases[] = {
        {"a hello on a fresh connection", false, marker + "inf, \t,\"a@x\",\"bob\"", true},
        {"a hello with no sender field at all", false, marker + "inf", true},
        {"another word on a fresh connection", false, marker + "ping, \t,\"\",\"\"", false},
        {"a line on a buddy's connection", true, marker + "ping, ,\"\",\"\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto peer = c.annsConnection ? online("ann") : std::make_unique<RawPeer>(port());
        events.take();
        peer->send(c.line);
        EXPECT_TRUE(peer->waitForDisconnect());
        EXPECT_EQ(events.take().contains("copy " + QString::fromLatin1(c.line)), c.copied);
    }
}

TEST_F(PeerLinkTest, LinesThatAreNoCommandLinesAreIgnoredByTheServer)
{
    addContact("ann");
    auto peer = std::make_unique<RawPeer>(port());
    for (const QByteArray& junk : {Accepted, Refused, QByteArray(), QByteArray("inf,ann,\"\",\"bob\"")})
        peer->send(junk);
    peer->send(line("inf", "Unknown", "", "bob"));
    EXPECT_EQ(peer->readLine(), RefusedUnknown);
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
}

// --- the sender of a line is the connection's ---

TEST_F(PeerLinkTest, ALineSpeakingForAnotherBuddyIsDropped)
{
    addContact("ann");
    addContact("carol");
    addContact("dave");
    auto ann = online("ann");
    auto carol = online("carol");
    events.take();

    // On ann's connection, lines in carol's and dave's name.
    ann->send(line("away", "carol", "", "spoofed"));
    ann->send(line("decline", "carol"));
    ann->send(line("blockme", "Carol"));
    ann->send(line("note", "carol", "", "hello"));
    ann->send(line("inf", "dave", "", "bob"));
    // Then one of her own, which is taken: everything before it has been seen by now.
    ann->send(line("away", "ann", "", "mine"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyAway("ann"); }, 5000));

    EXPECT_FALSE(model().IsBuddyAway("carol"));
    EXPECT_TRUE(model().IsBuddyOnline("carol"));
    EXPECT_NE(buddy("carol"), nullptr);
    EXPECT_TRUE(QFile::exists(contactPath("carol")));
    EXPECT_FALSE(model().IsBuddyOnline("dave"));
    EXPECT_TRUE(ann->silentFor(20)); // the hello in dave's name got no answer
    EXPECT_EQ(events.take(), QStringList({"copy " + QString::fromLatin1(line("away", "ann", "", "mine")),
                                          "all <away>ann"}));

    // The sender's name in another case is still the same sender.
    ann->send(line("notaway", "ANN"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyAway("ann"); }, 5000));
}

TEST_F(PeerLinkTest, BeforeAHelloIsAcceptedOnlyHellosAreTaken)
{
    addContact("ann");
    addContact("dave", "BLOCK=1\r\n");
    auto stranger = std::make_unique<RawPeer>(port());
    stranger->send(line("decline", "ann"));
    stranger->send(line("away", "ann", "", "x"));
    stranger->send(line("ping", "ann"));
    // A refused hello does not make the connection his either: what follows it unread goes
    // with the connection.
    stranger->send(line("inf", "dave", "", "bob") + "\r\n" + line("away", "dave", "", "x"));
    EXPECT_EQ(stranger->readLine(), Refused);
    EXPECT_TRUE(stranger->waitForDisconnect());

    EXPECT_NE(buddy("ann"), nullptr);
    EXPECT_TRUE(QFile::exists(contactPath("ann")));
    EXPECT_FALSE(model().IsBuddyAway("ann"));
    EXPECT_FALSE(model().IsBuddyAway("dave"));
}

// --- the command words ---

TEST_F(PeerLinkTest, EveryCommandWordReachesItsReceiver)
{
    addContact("ann");
    events.chatWindows = {"ann", "Conference*", "ann*"};
    events.plugins = {"orvikchess"};
    const QString fd = Byte(0xFD);
    struct Case {
        QByteArray line;
        QStringList expected;
    };
    const Case cases[] = {
        {line("note", "ann", "link" + Byte(0xB6) + "1/2/2026", "hi" + Byte(0xB7) + "there"),
         {"note ann link" + Byte(0xB6) + "1/2/2026 hi" + Byte(0xB7) + "there"}},
        {line("chat", "ann", "bob", "{\\rtf1 x,y}"), {"chat ann {\\rtf1 x,y}"}},
        {line("conference", "ann", "x", "text"), {"chat Conference* text"}},
        {line("conferencehost", "ann", "bob", "text"), {"chat ann* text"}},
        {line("chatclose", "ann", "", "bob"), {"chat ann " + fd + "ann"}},
        {line("conferenceleave", "ann", "", "bob*"), {"chat Conference* " + fd + "ann"}},
        {line("conferenceclose", "ann", "", "Conference*"), {"chat ann* " + fd + "ann (Host)"}},
        {line("plugin.msg", "ann", "orvikchess", "e2e4"), {"plugin orvikchess <plugin.msg>ann orvikchess e2e4"}},
        {line("plugin.close", "ann", "orvikchess", "orvikchess"), {"plugin orvikchess <plugin.close>ann orvikchess"}},
        {line("plugin.accept", "ann", "", "orvikchess"), {"plugin orvikchess <plugin.accept>ann orvikchess"}},
        {line("plugin.reject", "ann", "", "orvikchess"), {"plugin orvikchess <plugin.reject>ann orvikchess"}},
        {line("plugin.running", "ann", "", "orvikchess"), {"plugin orvikchess <plugin.running>ann orvikchess"}},
        {line("plugin.invalid", "ann", "", "orvikchess"), {"plugin orvikchess <plugin.invalid>ann orvikchess"}},
        {line("plugin.msg", "ann", "nosuch", "x"), {}},
        {line("plugin.start", "ann", "", "orvikchess"), {"request 2 ann orvikchess "}},
        {line("requesttosendfile", "ann", "C:\\tmp\\a.txt", "1030"), {"request 1 ann C:\\tmp\\a.txt 1030"}},
        {line("ping", "ann"), {}},
        {line("Ping", "ann"), {}},
        {line("nonsense", "ann"), {}},
    };
    auto peer = online("ann");
    for (const Case& c : cases) {
        events.take();
        peer->send(c.line);
        ASSERT_TRUE(drain(*peer, "ann"));
        QStringList seen = events.take();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.takeFirst(), "copy " + orvik::Ansi::decode(c.line));
        EXPECT_EQ(seen, c.expected) << c.line.toStdString();
    }
    EXPECT_TRUE(peer->silentFor(20));
}

TEST_F(PeerLinkTest, ChatWordsNameTheirSenderToTheWindows)
{
    addContact("ann");
    events.chatWindows = {"ann", "Conference*", "ann*"};
    link->Extensions().dispatchPeerChatLine = [this](const QString& key, const QByteArray& text,
                                                     const QString& sender) {
        events.events << "peerchat " + key + ' ' + orvik::Ansi::decode(text) + " from " + sender;
    };
    const QString fd = Byte(0xFD);
    const struct {
        QByteArray line;
        QString expected;
    } cases[] = {
        {line("chat", "ann", "bob", "{\\rtf1 x}"), "peerchat ann {\\rtf1 x} from ann"},
        {line("conference", "ann", "Conference*", Byte(0xFA) + "carol"),
         "peerchat Conference* " + Byte(0xFA) + "carol from ann"},
        {line("conferencehost", "ann", "bob", "t"), "peerchat ann* t from ann"},
        {line("chatclose", "ann", "", "bob"), "peerchat ann " + fd + "ann from ann"},
        {line("conferenceleave", "ann", "", "ann*"), "peerchat Conference* " + fd + "ann from ann"},
        {line("conferenceclose", "ann", "", "Conference*"), "peerchat ann* " + fd + "ann (Host) from ann"},
    };
    auto peer = online("ann");
    for (const auto& c : cases) {
        events.take();
        peer->send(c.line);
        ASSERT_TRUE(drain(*peer, "ann"));
        QStringList seen = events.take();
        ASSERT_FALSE(seen.isEmpty());
        seen.removeFirst(); // the plug-ins' copy
        EXPECT_EQ(seen, QStringList{c.expected}) << c.line.toStdString();
    }
    // This client's own status lines still go the plain way.
    link->NotifyLocalListeners("<online>ann");
    EXPECT_EQ(events.take().first(), "chat ann <online>ann");
}

TEST_F(PeerLinkTest, EveryLineRestartsTheSendersCountdown)
{
    addContact("ann");
    auto peer = online("ann");
    for (const QByteArray& l : {line("ping", "ann"), line("Ping", "ann"), line("whatever", "ann")}) {
        buddy("ann")->KeepAlive = 5;
        peer->send(l);
        EXPECT_TRUE(QTest::qWaitFor([&] { return buddy("ann")->KeepAlive == OnlineKeepAlive; }, 5000))
            << l.toStdString();
    }
}

TEST_F(PeerLinkTest, AwayAndBackAreShownAndAnnounced)
{
    addContact("ann");
    auto peer = online("ann");
    events.take();
    peer->send(line("away", "ann", "ann@example.com", QString(300, 'm')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyAway("ann"); }, 5000));
    EXPECT_EQ(buddy("ann")->AwayText, QString(BuddyShortText, 'm'));
    peer->send(line("notaway", "ann"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyAway("ann"); }, 5000));
    EXPECT_TRUE(buddy("ann")->AwayText.isEmpty());
    QStringList seen = events.take().filter(QRegularExpression("^all "));
    EXPECT_EQ(seen, QStringList({"all <away>ann", "all <notaway>ann"}));
}

TEST_F(PeerLinkTest, BlockmeSetsTheSenderOfflineAndClosesHisConnection)
{
    addContact("ann");
    auto peer = online("ann");
    peer->send(line("blockme", "ann", "ann@example.com"));
    EXPECT_TRUE(peer->waitForDisconnect());
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
    EXPECT_EQ(contactValue("ann", "online"), "0");
}

TEST_F(PeerLinkTest, DeclineDeletesTheSenderWithoutAsking)
{
    addContact("ann");
    auto peer = online("ann");
    peer->send(line("decline", "ann"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buddy("ann") == nullptr; }, 5000));
    EXPECT_FALSE(QFile::exists(contactPath("ann")));
    EXPECT_TRUE(events.take().contains("all <deleted>ann"));
    EXPECT_EQ(boxes.shown().size(), 0);
}

TEST_F(PeerLinkTest, AChatRequestIsShownOnceWhileItsDialogIsOpen)
{
    addContact("ann");
    auto peer = online("ann");
    events.take();
    peer->send(line("chat", "ann", "bob", "{\\rtf1 hi}"));
    peer->send(line("chat", "ann", "bob", "{\\rtf1 again}"));
    peer->send(line("conferenceopen", "ann", "bob", "{\\rtf1 join}"));
    peer->send(line("conferenceopen", "ann", "bob", "{\\rtf1 join}"));
    ASSERT_TRUE(drain(*peer, "ann"));
    ASSERT_EQ(events.requests.size(), 2);
    EXPECT_EQ(events.requests[0].mode, RequestMode::Chat);
    EXPECT_EQ(events.requests[0].text, "ANN is requesting to chat with you.\rDo you want to accept? (y/n)");
    EXPECT_EQ(events.requests[0].param2, "{\\rtf1 hi}");
    EXPECT_EQ(events.requests[1].mode, RequestMode::ConferenceInvitation);
    EXPECT_EQ(events.requests[1].text,
              "ANN is requesting you join a chat conference.\rDo you want to accept? (y/n)");
    EXPECT_TRUE(buddy("ann")->ChatPending);
    EXPECT_TRUE(buddy("ann")->ConferencePending);
}

TEST_F(PeerLinkTest, AGuestInvitedAgainByHisHostAnswersThatHeIsStillThere)
{
    addContact("ann");
    events.chatWindows = {"ann*"};
    auto peer = online("ann");
    peer->send(line("conferenceopen", "ann", "bob", "{\\rtf1 join}"));
    EXPECT_EQ(peer->readLine(), line("conference", "bob", "ann", Byte(0xFA) + "bob"));
    EXPECT_TRUE(events.requests.isEmpty());
    EXPECT_EQ(boxes.beeps(), 0);
}

TEST_F(PeerLinkTest, AGuestWhoCannotReachHisHostBeepsInsteadOfAnswering)
{
    // Bob has called ann, who speaks on that connection before she answers his hello: she is
    // not online, so there is no connection to answer her on.
    addContact("ann");
    events.chatWindows = {"ann*"};
    FakeBuddy annsPort;
    link->setPeerPort(annsPort.port());
    buddy("ann")->Address = QStringLiteral("127.0.0.1");
    link->Connect(buddy("ann"));
    RawPeer* ann = annsPort.waitForCaller();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->readLine(), line("inf", "bob", "bob@example.com", "ann"));
    ann->send(line("conferenceopen", "ann", "bob", "{\\rtf1 join}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.beeps() == 1; }, 5000));
    EXPECT_TRUE(ann->silentFor(50));
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
    EXPECT_TRUE(events.requests.isEmpty());
}

TEST_F(PeerLinkTest, TheTableOfInstalledPlugInsIsSentToTheAskingBuddy)
{
    const QString chess = dirs.programFile("plugins/chess");
    dirs.writeProgramFile("plugins/chess/plugin.inf", "[Orvik.Plugin]\r\nPIDKey=orvikchess\r\nversion=2.1\r\n");
    dirs.writeProgramFile("plugins.inf", "[table]\r\norvikchess=" + chess.toLatin1() + "\r\nother=/nowhere\r\n");
    addContact("ann");
    auto peer = online("ann");
    peer->send(line("getplugintable", "ann", "askerkey"));
    EXPECT_EQ(peer->readLine(), line("plugin.msg", "bob", "askerkey", "<plugintable>orvikchess 2.1"));
    EXPECT_EQ(peer->readLine(), line("plugin.msg", "bob", "askerkey", "<plugintable>nil 1.0"));
    EXPECT_EQ(peer->readLine(), line("plugin.msg", "bob", "askerkey", "<plugintable><done>"));
}

TEST_F(PeerLinkTest, AFileIsSentOnlyForAnOpenOffer)
{
    // The link matches the answer's path as it came over the wire; whether the file is still
    // on disk is the transfer's to check, behind the path it offered.
    addContact("ann");
    const QString path = dirs.programFile("offer.txt");
    const QString gone = dirs.programFile("gone.txt");
    events.offers = {"ann|" + path, "ann|" + gone};
    auto peer = online("ann");
    events.take();
    peer->send(BuildPortLine(QString("ann"), dirs.programFile("other.txt"), QString("1030")));
    peer->send(BuildPortLine(QString("ann"), gone, QString("1031")));
    peer->send(BuildPortLine(QString("ann"), path, QString("1032")));
    const QRegularExpression sent("^sendfile ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.filter(sent).size() >= 2; }, 5000));
    EXPECT_EQ(events.events.filter(sent),
              QStringList({"sendfile ann " + gone + " 1031", "sendfile ann " + path + " 1032"}));
}

TEST_F(PeerLinkTest, ARejectedFileOfferIsReported)
{
    addContact("ann");
    auto peer = online("ann");
    boxes.expect(QString::fromLatin1(FileRejectedText), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    peer->send(line("rejected", "ann", "chess"));
    peer->send(line("rejected", "ann", "file"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.pending() == 0; }, 5000));
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST_F(PeerLinkTest, ABuddyHasAtMostOneOfHisBoxesOnScreen)
{
    // Two buddies, each on three connections of his own, each sending five rejections while
    // nobody closes the boxes for a while.
    const QStringList names = {"ann", "carl"};
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const QString& name : names) {
        addContact(name);
        for (int i = 0; i < 3; ++i)
            peers.push_back(online(name));
    }
    const QRegularExpression rejection("^copy .rejected,([a-z]+),");
    const auto copies = [&] { return int(events.events.filter(rejection).size()); };
    bool held = true;
    QTimer::singleShot(1500, [&] { held = false; });
    QHash<QString, int> onScreen;
    QHash<QString, int> mostOnScreen;
    int shownWhileHeld = 0;
    const platform::BoxResponder previous = platform::SetBoxResponder([&](const platform::BoxRequest& box) {
        EXPECT_EQ(box.text, QString::fromLatin1(FileRejectedText));
        // The line copied last is the one that raised the box.
        const QString sender = rejection.match(events.events.filter(rejection).last()).captured(1);
        mostOnScreen[sender] = std::max(mostOnScreen[sender], ++onScreen[sender]);
        if (held)
            ++shownWhileHeld;
        // Modal: the event loop runs on while the box is up.
        (void)QTest::qWaitFor([&] { return !held; }, 5000);
        --onScreen[sender];
        return platform::BoxResult::Ok;
    });
    for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < peers.size(); ++i)
            peers[i]->send(line("rejected", names[int(i / 3)], "file"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return copies() == int(peers.size()) * 5; }, 8000));
    platform::SetBoxResponder(previous);
    EXPECT_EQ(shownWhileHeld, 2);
    EXPECT_EQ(mostOnScreen.value("ann"), 1);
    EXPECT_EQ(mostOnScreen.value("carl"), 1);
}

// --- sending ---

TEST_F(PeerLinkTest, StatusLinesGoToOneBuddyOrToAllOnlineOnes)
{
    addContact("ann");
    addContact("carol");
    addContact("dave"); // listed, offline
    auto ann = online("ann");
    auto carol = online("carol");
    const auto status = [](const char* kind, const QString& target) {
        return line(kind, "bob", "bob@example.com", target);
    };

    link->BroadcastStatus("ping", "");
    link->BroadcastStatus("chatclose", "ann");
    link->BroadcastStatus("chatclose", "dave");
    link->BroadcastStatus("chatclose", "nobody");
    link->BroadcastStatus("conferenceleave", "ann*");
    link->BroadcastStatus("away", "ann");               // away always goes to all
    link->BroadcastStatus("chatclose", "orvik:{927971f5-0000}");
    Connected = false;
    link->BroadcastStatus("ping", "");                  // nothing while the connection is down
    Connected = true;
    link->BroadcastStatus("notaway", "");

    const QList<QByteArray> toAll = {status("ping", ""), status("conferenceleave", "ann*"),
                                     status("away", "ann"), status("notaway", "")};
    QList<QByteArray> toAnn = toAll;
    toAnn.insert(1, status("chatclose", "ann"));
    for (auto [peer, expected] : {std::pair{ann.get(), toAnn}, std::pair{carol.get(), toAll}}) {
        QList<QByteArray> got;
        while (got.size() < expected.size()) {
            const auto l = peer->readLine();
            if (!l)
                break;
            got << *l;
        }
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(peer->silentFor(20));
    }
}

TEST_F(PeerLinkTest, SendersWriteOnlyToListedOnlineBuddies)
{
    addContact("ann");
    addContact("carol");
    auto ann = online("ann");
    EXPECT_FALSE(link->SendPeerLine("carol", "note", "x"));
    EXPECT_FALSE(link->SendPeerLine("zed", "note", "x"));
    EXPECT_TRUE(link->SendPeerLine("ANN", "plugin.start", "orvikchess"));
    link->SendPeerCommand("", "plugin.close", "k", true, "k");
    EXPECT_EQ(ann->readLine(), line("plugin.start", "bob", "bob@example.com", "orvikchess"));
    EXPECT_EQ(ann->readLine(), line("plugin.close", "bob", "k", "k"));
}

TEST_F(PeerLinkTest, ABuddyMessageGoesToTheBuddyItsTargetNamesOrBeeps)
{
    addContact("ann");
    addContact("carol");
    auto ann = online("ann");
    const struct {
        const char* kind;
        const char* target;
        bool sent;  // to ann, with the target as field a; else a beep
    } cases[] = {
        {"chat", "ann", true},
        {"conference", "Ann*", true},  // a conference key names its host
        {"conferencehost", "carol", false},  // listed, offline
        {"conferencehost", "bob (Host)", false},  // the host's own entry is nobody's
        {"chat", "zed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const int beeps = boxes.beeps();
        EXPECT_EQ(link->SendBuddyMessage(c.kind, c.target, "{\\rtf1 hi}"), c.sent);
        if (c.sent) {
            EXPECT_EQ(ann->readLine(), line(c.kind, "bob", c.target, "{\\rtf1 hi}"));
        }
        EXPECT_EQ(boxes.beeps(), beeps + (c.sent ? 0 : 1));
    }
    EXPECT_TRUE(ann->silentFor(20));
}

TEST_F(PeerLinkTest, NotificationsReachChatWindowsOnlyWhileConnected)
{
    events.chatWindows = {"ann", "Conference*"};
    link->NotifyLocalListeners("<online>ann");
    Connected = false;
    link->NotifyLocalListeners("<offline>ann");
    EXPECT_EQ(events.take(), QStringList({"chat ann <online>ann", "chat Conference* <online>ann",
                                          "all <online>ann", "all <offline>ann"}));
}

TEST_F(PeerLinkTest, TheSessionsEndClosesEveryConnectionBeforeTheRecordsGo)
{
    addContact("ann");
    auto ann = online("ann");
    auto idle = std::make_unique<RawPeer>(port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections().size() == 2; }, 5000));
    events.take();
    link->CloseConnections();
    link->FreeBuddies();
    EXPECT_EQ(model().FriendsList().count(), 0);
    EXPECT_TRUE(ann->waitForDisconnect());
    EXPECT_TRUE(idle->waitForDisconnect());
    // The closes reach no record and announce nothing.
    EXPECT_TRUE(events.take().isEmpty());
}

} // namespace
