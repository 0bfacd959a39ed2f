// Buddy connections and presence: the outgoing connection with its hello and answers, the
// countdowns, the look-up and its reply file, and the refresh, the last two against the
// stand-in service.
#include "peertestkit.h"

#include "presence.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "printers.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace hubdesk;
using namespace peertest;

namespace {

// The answer byte alone; RawPeer::send() adds the CR LF.
const QByteArray Accepted(1, HelloAccepted);

class PresenceTest : public PeerFixture {
protected:
    // buddyPort is a member and already listens when this body runs, so its port is known.
    PresenceTest() { link->setPeerPort(buddyPort.port()); }

    // A buddy with a fixed address on this machine, where buddyPort listens.
    void addDirectBuddy(const QString& name, const QByteArray& more = {})
    {
        addContact(name, "DirectConnect=127.0.0.1\r\n" + more);
    }
    // Calls name directly and returns the connection as the called side sees it, after his hello.
    RawPeer* call(const QString& name)
    {
        // Connect only begins the call; the waits below turn the event loop until the connection
        // and the hello have come through. If nobody calls, the result is null and hellos stays as
        // it was.
        link->Connect(buddyWithAddress(name));
        RawPeer* peer = buddyPort.waitForCaller();
        if (peer)
            hellos << peer->readLine().value_or("(none)");
        return peer;
    }
    // The name must be listed already, since the entry is used without a check. The address is set
    // by hand in place of a look-up.
    Tbuddy* buddyWithAddress(const QString& name)
    {
        Tbuddy* entry = buddy(name);
        entry->Address = QStringLiteral("127.0.0.1");
        return entry;
    }
    void writeReply(const QByteArray& content) { dirs.writeProgramFile(LookupReplyFile, content); }
    // Calls the heartbeat's handler directly, one call for one second. No event loop turns in
    // between, so five minutes pass at once and no socket event can slip in.
    void tick(int times)
    {
        for (int i = 0; i < times; ++i)
            link->KeepAliveTick();
    }

    // Owns the peers that call() returns, so those pointers hold until the test ends.
    FakeBuddy buddyPort;
    QList<QByteArray> hellos;
};

// --- the outgoing connection ---

TEST_F(PresenceTest, ACalledBuddyWhoAcceptsIsOnlineOnThatConnection)
{
    addContact("ann");
    // Throws away what loading the list may have recorded, so that the exact comparison further
    // down sees the call's events alone.
    events.take();
    RawPeer* ann = call("ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(hellos, QList<QByteArray>({line("inf", "bob", "bob@example.com", "ann")}));
    Tbuddy* entry = buddy("ann");
    // The hello is out but not answered: she counts as being called, on the short countdown, and
    // is not yet online.
    EXPECT_TRUE(entry->Connecting);
    EXPECT_EQ(entry->KeepAlive, ConnectKeepAlive);
    EXPECT_FALSE(entry->Online);

    ann->send(Accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->Online; }, 5000));
    EXPECT_FALSE(entry->Connecting);
    EXPECT_EQ(entry->KeepAlive, OnlineKeepAlive);
    EXPECT_EQ(entry->Address, "127.0.0.1");
    EXPECT_EQ(contactValue("ann", "online"), "1");
    EXPECT_TRUE(link->IsPeerConnected("ann"));
    // The order matters here too: the strip is told before the plug-ins.
    EXPECT_EQ(events.take(), QStringList({"strip ann on", "all <online>ann"}));

    // Lines from her come back on the same connection.
    ann->send(line("away", "ann", "", "in a meeting"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->Away; }, 5000));
    EXPECT_EQ(entry->AwayText, "in a meeting");
    EXPECT_TRUE(link->SendPeerLine("ann", "note", "x"));
    EXPECT_EQ(ann->readLine(), line("note", "bob", "bob@example.com", "x"));

    ann->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entry->Online; }, 5000));
    EXPECT_EQ(contactValue("ann", "online"), "0");
    EXPECT_FALSE(link->IsPeerConnected("ann"));
    // Filtered, since the close may record other events as well; exactly one offline line must be
    // among them.
    EXPECT_EQ(events.take().filter("<offline>"), QStringList({"all <offline>ann"}));
}

TEST_F(PresenceTest, AnAwayUserTellsABuddyWhoAcceptsHim)
{
    addContact("ann");
    // Set before the call, as the away line goes out when her acceptance comes in.
    AwayMode = true;
    AwayMessage = "back at three";
    RawPeer* ann = call("ann");
    ASSERT_NE(ann, nullptr);
    ann->send(Accepted);
    // call() has already read the hello, so the away line must be the very next one.
    EXPECT_EQ(ann->readLine(), line("away", "bob", "bob@example.com", "back at three"));
}

TEST_F(PresenceTest, ARefusedHelloLeavesTheBuddyOfflineAndTheConnectionOpen)
{
    for (const char answer : {HelloRefused, HelloRefusedUnknown}) {
        addContact("ann");
        RawPeer* ann = call("ann");
        ASSERT_NE(ann, nullptr);
        ann->send(QByteArray(1, answer));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !buddy("ann")->Connecting; }, 5000));
        EXPECT_FALSE(buddy("ann")->Online);
        // At 0 there is no countdown left running that could end the attempt a second time.
        EXPECT_EQ(buddy("ann")->KeepAlive, 0);
        EXPECT_EQ(contactValue("ann", "online"), "0");
        // The link must neither say more after a refusal nor hang up.
        EXPECT_TRUE(ann->silentFor(20));
        EXPECT_TRUE(ann->isConnected());
        // Removes the entry so that the second answer is tried on a freshly loaded one. buddyPort
        // hands out each connection once, so the next call() gets a new one.
        model().DeleteBuddy("ann", false);
    }
}

// Both clients may call at once, and anyone may say a buddy's hello: while one connection she
// has been online on stands, the end of another leaves her online on the one that stands.
TEST_F(PresenceTest, ABuddyOnTwoConnectionsStaysOnlineWhileOneStands)
{
    const struct {
        const char* ending;
        bool oursEnds; // else hers to us
    } cases[] = {
        {"ours to her, the last she was set online on", true},
        {"hers to us, the last she was set online on", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        addContact("ann");
        RawPeer* ours = call("ann");
        ASSERT_NE(ours, nullptr);
        // The link's own end of our call to her, looked up anew each time because the client
        // object may have gone or changed.
        const auto oursHere = [&]() -> QObject* {
            auto* client = qobject_cast<platform::LineClient*>(buddy("ann")->Client.data());
            return client ? client->socket() : nullptr;
        };
        std::unique_ptr<RawPeer> hers;
        // The order of the two acceptances decides which connection she was last set online on.
        // That one is closed first in both cases, since its end is the one that could wrongly take
        // her offline.
        if (c.oursEnds) {
            hers = online("ann");
            ours->send(Accepted);
            ASSERT_TRUE(QTest::qWaitFor([&] { return oursHere() && buddy("ann")->Socket == oursHere(); }, 5000));
        } else {
            ours->send(Accepted);
            ASSERT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyOnline("ann"); }, 5000));
            hers = online("ann");
            ASSERT_NE(buddy("ann")->Socket, oursHere());
        }
        // A value that neither going online (300) nor going offline (0) would set, so any restart
        // or reset of the countdown shows.
        buddy("ann")->KeepAlive = 100;
        events.take();
        RawPeer& ending = c.oursEnds ? *ours : *hers;
        RawPeer& standing = c.oursEnds ? *hers : *ours;
        // Kept for comparison only and not followed, as the object may be gone after the close.
        const QObject* endingHere = buddy("ann")->Socket.data();

        ending.close();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const Tbuddy* entry = buddy("ann");
            // Also ends when she goes offline, so a failure shows in the checks below and not as a
            // time-out.
            return !entry->Online || (entry->Socket && entry->Socket != endingHere);
        }, 5000));
        EXPECT_TRUE(model().IsBuddyOnline("ann"));
        EXPECT_EQ(link->GetBuddySocket("ann"), model().Connections().connectionOf("ann"));
        EXPECT_EQ(buddy("ann")->KeepAlive, 100);
        EXPECT_TRUE(events.take().filter("<offline>").isEmpty());
        // Proves that lines to her really take the remaining connection, beyond what the model
        // says.
        ASSERT_TRUE(link->SendPeerLine("ann", "note", "x"));
        EXPECT_EQ(standing.readLine(), line("note", "bob", "bob@example.com", "x"));

        // With the last connection gone she must go offline after all.
        standing.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline("ann"); }, 5000));
        model().DeleteBuddy("ann", false);
    }
}

TEST_F(PresenceTest, OnlyTheCalledBuddySpeaksOnHisConnection)
{
    addContact("ann");
    addContact("carol");
    auto carol = online("carol");
    RawPeer* ann = call("ann");
    ASSERT_NE(ann, nullptr);
    ann->send(Accepted);
    // Three lines under carol's name on ann's connection, though carol is online on one of her
    // own. They match the checks below: no away state, carol still listed, and no answer to the
    // hello.
    ann->send(line("away", "carol", "", "spoofed"));
    ann->send(line("decline", "carol"));
    ann->send(line("inf", "carol", "", "bob"));
    // Once ann's ping has come through, the three lines before it have been dealt with, so the
    // checks cannot pass merely by being early.
    ASSERT_TRUE(drain(*ann, "ann"));
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    EXPECT_FALSE(model().IsBuddyAway("carol"));
    EXPECT_NE(buddy("carol"), nullptr);
    EXPECT_TRUE(ann->silentFor(20));
}

TEST_F(PresenceTest, ConnectIsRefusedWhereItMustNotCall)
{
    addContact("blocked", "BLOCK=1\r\n");
    addContact("_group", "isGroup=1\r\n");
    addContact("noaddress");
    addContact("athome");
    addContact("busy");
    addContact("bob"); // the user himself
    // Puts the user at the address of athome and of his own entry: the first must be refused, the
    // second called.
    LocalAddress = "127.0.0.1";
    buddy("athome")->Address = "127.0.0.1";
    // The blanks show that an address is trimmed before it is used.
    buddy("bob")->Address = " 127.0.0.1 ";
    // Set by hand, without a client. A client found afterwards would mean that Connect had started
    // a second attempt.
    buddy("busy")->Connecting = true;
    for (const char* name : {"blocked", "_group", "busy"})
        buddy(name)->Address = "127.0.0.1";
    for (const char* name : {"blocked", "_group", "noaddress", "athome", "busy", "bob"})
        link->Connect(buddy(name));

    // Busy is left out of this loop, since his Connecting was set above and must stay.
    for (const char* name : {"blocked", "_group", "noaddress", "athome"}) {
        EXPECT_FALSE(buddy(name)->Connecting) << name;
        EXPECT_TRUE(buddy(name)->Client.isNull()) << name;
    }
    EXPECT_TRUE(buddy("busy")->Client.isNull());
    // Calling himself at his own address is allowed.
    EXPECT_TRUE(buddy("bob")->Connecting);
    EXPECT_FALSE(buddy("bob")->Client.isNull());
    RawPeer* self = buddyPort.waitForCaller();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->readLine(), line("inf", "bob", "bob@example.com", "bob"));
    // The call to himself was the only one that went out.
    EXPECT_EQ(buddyPort.waitForCaller(100), nullptr);
}

TEST_F(PresenceTest, ARefusedConnectEndsLikeAnUnansweredOne)
{
    // Whichever comes first ends it: the connect's time-out or the countdown.
    const struct {
        const char* why;
        int timeoutMs;
        int ticksToEnd;  // further heartbeat seconds; 0: wait for the time-out
    } cases[] = {
        {"the time-out runs out first", 1500, 0},
        {"the countdown reaches 0 first", PeerConnectTimeoutMs, ConnectKeepAlive - 5},
    };
    addContact("ann");
    addContact("carol");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Finds a port nobody listens on: the system picks a free one, and closing the probe
        // leaves it refusing connections.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        link->setPeerPort(probe.serverPort());
        probe.close();
        link->setConnectTimeoutMs(c.timeoutMs);
        link->Connect(buddyWithAddress("ann"));
        // Refused at once on loopback; he is still being called.
        QTest::qWait(300);
        EXPECT_TRUE(buddy("ann")->Connecting);
        EXPECT_FALSE(buddy("ann")->Client.isNull());
        // While ann is being called she is left out of the look-up; carol, who is idle, is asked
        // for.
        EXPECT_EQ(LookupQuery(model(), ""), "buddy=carol");
        tick(5);
        // A second Connect during the attempt must not restart the countdown: after 5 of 30
        // seconds it stays at 25.
        link->Connect(buddy("ann"));
        EXPECT_EQ(buddy("ann")->KeepAlive, ConnectKeepAlive - 5);

        if (c.ticksToEnd > 0)
            tick(c.ticksToEnd);
        // In the second case 5 and 25 ticks make the full 30, so this holds at once; in the first
        // the wait lets the 1500 ms run out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !buddy("ann")->Connecting; }, 5000));
        EXPECT_EQ(buddy("ann")->KeepAlive, 0);
        // The client may go only when the event loop turns, so this is waited for and not checked
        // at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return buddy("ann")->Client.isNull(); }, 5000));
        EXPECT_FALSE(buddy("ann")->Online);
        // The attempt is over, so ann can be looked up again.
        EXPECT_EQ(LookupQuery(model(), ""), "buddy=ann&buddy=carol");
    }
}

TEST_F(PresenceTest, BuddiesWithAFixedAddressAreCalledThere)
{
    addDirectBuddy("ann");
    // Has a fixed address as well, but is blocked and must not be called.
    addDirectBuddy("carol", "BLOCK=1\r\n");
    addContact("dave");
    link->ConnectDirectBuddies();
    RawPeer* caller = buddyPort.waitForCaller();
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(caller->readLine(), line("inf", "bob", "bob@example.com", "ann"));
    EXPECT_EQ(buddy("ann")->Address, "127.0.0.1");
    // One call only: neither carol, who is blocked, nor dave, who has no fixed address.
    EXPECT_EQ(buddyPort.waitForCaller(200), nullptr);
    EXPECT_FALSE(buddy("carol")->Connecting);
    EXPECT_FALSE(buddy("dave")->Connecting);
}

// --- the countdowns ---

TEST_F(PresenceTest, AConnectNobodyAnswersEndsAfterThirtySeconds)
{
    addContact("ann");
    link->Connect(buddyWithAddress("ann"));
    // The heartbeat's seconds, without the event loop: the connect cannot complete meanwhile.
    tick(29);
    EXPECT_TRUE(buddy("ann")->Connecting);
    // 30 seconds less 29 ticks; the next tick ends the attempt.
    EXPECT_EQ(buddy("ann")->KeepAlive, 1);
    tick(1);
    EXPECT_FALSE(buddy("ann")->Connecting);
    EXPECT_FALSE(buddy("ann")->Online);
    EXPECT_EQ(buddy("ann")->KeepAlive, 0);
    EXPECT_TRUE(buddy("ann")->Client.isNull());
    // The attempt is gone: no hello ever reaches him.
    if (RawPeer* peer = buddyPort.waitForCaller(200)) {
        // The system may have completed the connection on its own, so a caller can turn up here,
        // but he must not have said anything.
        EXPECT_EQ(peer->readLine(200), std::nullopt);
    }
    // The countdown stops at 0 and does not run below it.
    tick(5);
    EXPECT_EQ(buddy("ann")->KeepAlive, 0);
}

TEST_F(PresenceTest, AnOnlineBuddyWhoFallsSilentGoesOfflineAfterFiveMinutes)
{
    addContact("ann");
    addContact("carol");
    // Ann called us and carol was called by us, so both kinds of connection go through the
    // countdown.
    auto ann = online("ann");
    RawPeer* carol = call("carol");
    ASSERT_NE(carol, nullptr);
    carol->send(Accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyOnline("carol"); }, 5000));

    // Takes both from 300 to 1. Ann's lines then put her back to 300, so the next tick ends carol
    // alone and leaves ann at 299.
    tick(299);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    // Any line restarts the count.
    ann->send(line("ping", "ann", "ann@example.com"));
    ASSERT_TRUE(drain(*ann, "ann"));
    EXPECT_EQ(buddy("ann")->KeepAlive, OnlineKeepAlive);
    tick(1);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    EXPECT_FALSE(model().IsBuddyOnline("carol"));
    // Clears carol's events, so the offline line looked for later can only be ann's.
    events.take();
    EXPECT_TRUE(carol->waitForDisconnect());

    // Ann goes from 299 to 1 here and to 0 with the tick after it.
    tick(298);
    EXPECT_TRUE(model().IsBuddyOnline("ann"));
    tick(1);
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
    EXPECT_EQ(contactValue("ann", "online"), "0");
    EXPECT_TRUE(events.take().contains("all <offline>ann"));
    EXPECT_TRUE(ann->waitForDisconnect());
}

TEST_F(PresenceTest, ConnectionDownSetsEveryBuddyOffline)
{
    // One buddy for each state: ann online, carol being called, dave idle.
    addContact("ann");
    addContact("carol");
    addContact("dave");
    auto ann = online("ann");
    link->Connect(buddyWithAddress("carol"));
    link->SetBuddiesOffline();
    EXPECT_FALSE(model().IsBuddyOnline("ann"));
    EXPECT_FALSE(buddy("carol")->Connecting);
    EXPECT_TRUE(buddy("carol")->Client.isNull());
    EXPECT_EQ(model().Connections().count(), 0);
    EXPECT_TRUE(ann->waitForDisconnect());
    // Clearing again when no connection is left must do no harm.
    link->ClearPeerConnections();
    EXPECT_EQ(model().Connections().count(), 0);
}

// --- the look-up ---

TEST_F(PresenceTest, TheLookUpAsksForEveryBuddyWhoMustBeFound)
{
    addContact("ann");
    addContact("blocked", "BLOCK=1\r\n");
    addContact("_group", "isGroup=1\r\n");
    addContact("fixed", "DirectConnect= 10.1.1.1 \r\n");
    addContact("Carol");
    addContact("busy");
    addContact("here");
    buddy("busy")->Connecting = true;
    buddy("here")->Online = true;
    // Left out are the blocked one, the group, the one with a fixed address, the one being called
    // and the one online. Names keep their case.
    EXPECT_EQ(LookupQuery(model(), ""), "buddy=ann&buddy=Carol");
    // A named buddy is asked for whatever his state.
    EXPECT_EQ(LookupQuery(model(), "blocked"), "buddy=blocked");
    // A name is cut to 255 characters: 300 go in, 255 come out.
    EXPECT_EQ(LookupQuery(model(), QString(300, 'n')), "buddy=" + QString(255, 'n'));
    EXPECT_EQ(LookupAddress(" ils:8080", "buddy=ann"), "http:// ils:8080/lookup.asp?buddy=ann");
    // Without a query there is no address, which is how a look-up with nobody to ask for can be
    // told.
    EXPECT_EQ(LookupAddress("ils", ""), "");
}

TEST_F(PresenceTest, TheReplysLinesNameBuddiesAndAddresses)
{
    const QByteArray sep(1, LookupSeparator);
    struct Case {
        QByteArray reply;
        QList<LookedUpBuddy> expected;
    };
    const Case cases[] = {
        // One line alone names a buddy like any other.
        {"ann" + sep + "10.0.0.7", {{"ann", "10.0.0.7"}}},
        {"ann" + sep + "10.0.0.7\r\nbo b" + sep + " 10.0.0.8 \r\nend\r\n",
         {{"ann", "10.0.0.7"}, {"bo b", "10.0.0.8"}}},
        {"end\r\n", {}},
        {"", {}},
        {sep + "1.2.3.4\n" + "x" + sep + "a" + sep + "b", {{"", "1.2.3.4"}, {"x", "a" + QString(QChar(0xB6)) + "b"}}},
        {"ann" + sep + QByteArray(300, '9'), {{"ann", QString(255, '9')}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLookupReply(c.reply), c.expected) << c.reply.toStdString();
}

TEST_F(PresenceTest, AReplyOfOneLineConnectsThatBuddy)
{
    addContact("ann");
    // The blanks around the address must be gone before it is stored and called.
    writeReply("ann" + QByteArray(1, LookupSeparator) + " 127.0.0.1 ");
    link->ConnectLookedUpBuddies();
    EXPECT_EQ(buddy("ann")->Address, "127.0.0.1");
    EXPECT_TRUE(buddy("ann")->Connecting);
    RawPeer* caller = buddyPort.waitForCaller();
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(caller->readLine(), line("inf", "bob", "bob@example.com", "ann"));
    // The reply is used up, so the same one cannot start calls twice.
    EXPECT_FALSE(QFile::exists(dirs.programFile(LookupReplyFile)));
}

TEST_F(PresenceTest, RepliesNamingNobodyListedConnectNobody)
{
    addContact("ann");
    const QByteArray sep(1, LookupSeparator);
    // Zed is not in the list, and ann's line has a blank where the separator belongs, so neither
    // may lead to a call.
    writeReply("zed" + sep + "127.0.0.1\r\nann 127.0.0.1\r\nend\r\n");
    link->ConnectLookedUpBuddies();
    EXPECT_FALSE(buddy("ann")->Connecting);
    // A name from the reply must not add an entry to the list.
    EXPECT_EQ(buddy("zed"), nullptr);
    EXPECT_FALSE(QFile::exists(dirs.programFile(LookupReplyFile)));
    // No reply file: nothing at all.
    link->ConnectLookedUpBuddies();
    EXPECT_EQ(buddyPort.waitForCaller(100), nullptr);
}

// The look-up as the log-in job runs it, on a worker thread.
class LookupJob : public platform::WorkerJob {
public:
    QString Name;
    // Written on the worker thread; RunLookup uses it once the job has ended.
    bool Answered = false;

protected:
    void Execute() override
    {
        // The look-up runs off the test's thread, so it is given Synchronize for its calls back,
        // and the job's stop flag.
        Answered = LookupBuddies(
            Name, [this](const std::function<void()>& call) { return Synchronize(call); }, &stopFlag());
    }
};

bool RunLookup(const QString& name)
{
    auto* job = new LookupJob;
    job->Name = name;
    QSignalSpy ended(job, &platform::WorkerJob::finished);
    job->start();
    // wait() sees only signals that come while it runs; the count covers a job that ended before
    // the wait began.
    const bool done = ended.wait(15000) || ended.count() == 1;
    const bool answered = job->Answered;
    // A job that has not ended is left alone, since its thread may still be using it.
    if (done)
        delete job;
    return done && answered;
}

// Runs the real look-up and refresh against one service process shared by the whole suite.
// Accounts and log-ins last from test to test, so each test logs in the users it needs and does
// not lean on the order of tests.
class ServicePresenceTest : public PresenceTest {
protected:
    static void SetUpTestSuite()
    {
        service = new ServiceProcess;
        // The accounts are added before the service starts.
        ASSERT_TRUE(service->accounts({"add", "ann", "annpw"}));
        ASSERT_TRUE(service->accounts({"add", "bob", "bobpw"}));
        ASSERT_TRUE(service->accounts({"add", "carol", "carolpw"}));
        ASSERT_TRUE(service->start()) << "cannot start orvik-service";
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    ServicePresenceTest()
    {
        // The base fixture has just cleared IlsServer, so it can be set only here, after that
        // constructor has run.
        if (service)
            IlsServer = service->hostPort();
    }

    QByteArray reply() const { return SuiteDirs::readFile(dirs.programFile(LookupReplyFile)); }

    static ServiceProcess* service;
};

ServiceProcess* ServicePresenceTest::service = nullptr;

TEST_F(ServicePresenceTest, ALookedUpBuddyIsCalledAtTheAddressTheServiceGives)
{
    // The service answers look-ups only to a machine that some user logged in from.
    ASSERT_TRUE(LogInOn(*service, "bob", "bobpw", "10.0.0.5"));
    // Ann reports the loopback address, so the call that follows the look-up ends up at buddyPort.
    ASSERT_TRUE(LogInOn(*service, "ann", "annpw", "127.0.0.1"));
    addContact("ann");
    addContact("carol"); // never logged in

    ASSERT_TRUE(RunLookup(""));
    const QByteArray sep(1, LookupSeparator);
    // Carol has an account but no log-in, so the service gives no line for her.
    EXPECT_EQ(reply(), "ann" + sep + "127.0.0.1\r\nend\r\n");

    link->ConnectLookedUpBuddies();
    EXPECT_FALSE(QFile::exists(dirs.programFile(LookupReplyFile)));
    RawPeer* ann = buddyPort.waitForCaller();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->readLine(), line("inf", "bob", "bob@example.com", "ann"));
    ann->send(Accepted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().IsBuddyOnline("ann"); }, 5000));
    EXPECT_FALSE(buddy("carol")->Connecting);

    // Online now, she is left out of the next look-up; only carol is asked for.
    ASSERT_TRUE(RunLookup(""));
    // Ann would have a line here if she were still asked for, as the service still knows her
    // address.
    EXPECT_EQ(reply(), "end\r\n");
}

TEST_F(ServicePresenceTest, NothingIsSentForAnEmptyListOrQuery)
{
    ASSERT_TRUE(LogInOn(*service, "bob", "bobpw", "10.0.0.5"));
    // A marker: if it is still there afterwards, no reply was fetched over it.
    dirs.writeProgramFile(LookupReplyFile, "stale");
    EXPECT_FALSE(RunLookup(""));              // no buddies at all
    addContact("ann", "BLOCK=1\r\n");
    EXPECT_FALSE(RunLookup(""));              // nobody to ask for
    EXPECT_EQ(reply(), "stale");
    // A named buddy is asked for even when blocked; connecting him is refused afterwards.
    ASSERT_TRUE(LogInOn(*service, "ann", "annpw", "127.0.0.1"));
    EXPECT_TRUE(RunLookup("ann"));
    // The reply now gives ann's address, yet Connect turns her down because she is blocked.
    link->ConnectLookedUpBuddies();
    EXPECT_FALSE(buddy("ann")->Connecting);
}

TEST_F(ServicePresenceTest, TheRefreshReportsTheUsersCurrentAddress)
{
    ASSERT_TRUE(LogInOn(*service, "bob", "bobpw", "10.0.0.5"));
    // Differs from the address given at log-in, so the look-up at the end shows whether the
    // refresh got through.
    LocalAddress = "10.0.0.9";
    UserPublicKey = "key";
    // Blanks around the login and the key are dropped before they go into the address.
    EXPECT_EQ(RefreshAddress(IlsServer, " bob ", LocalAddress, " key"),
              "http://" + IlsServer + "/refresh.asp?Login=bob&IPAddress=10.0.0.9&publickey=key");
    // The job deletes itself when done, which turns the QPointer null; that is the sign waited
    // for. The reply file then tells whether the refresh worked.
    QPointer<TRefreshILS> job = StartPresenceRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.isNull(); }, 15000));
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile(RefreshReplyFile)), "success\r\n");

    // The service now gives the new address.
    addContact("bob");
    ASSERT_TRUE(RunLookup("bob"));
    EXPECT_EQ(reply(), "bob" + QByteArray(1, LookupSeparator) + "10.0.0.9\r\nend\r\n");
}

} // namespace
