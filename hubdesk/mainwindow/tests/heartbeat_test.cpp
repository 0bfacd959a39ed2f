// The heartbeat with a moved clock and a moved pointer: auto-away, the minute's jobs, the
// periodic jobs and their conditions, the clock label, docking, and the main window's timer
// driving it all.
#include "mainwindow/heartbeat.h"
#include "app/windowwiring.h"
#include "mainwindow/mainwindow.h"
#include "skinfixtures.h"

#include "notes/notewindow.h"
#include "reminders/tasks.h"
#include "session/sessionstate.h"

#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace hubdesk;

namespace {

// The session globals the heartbeat reads and counts, as a fresh session has them.
void ResetHeartbeatGlobals(QPoint cursor)
{
    LoginName = QStringLiteral("ann");
    AwayMessage = QStringLiteral("(no message)");
    AwayMode = false;
    IdleInfo = TIdleInfo();
    // Set after the reset above, which would overwrite them. With the last place equal to the
    // test's pointer, the first call already counts as an idle second instead of a move.
    IdleInfo.LastCursorX = cursor.x();
    IdleInfo.LastCursorY = cursor.y();
    Connected = LoggedIn = true;
    LoggingIn = LoginRunning = false;
    MailCheckEnabled = false;
    // The intervals are in minutes, and each job fires on the call after its period has filled: 10
    // gives call 601, 60 gives call 3601, 5 gives call 301.
    MailCheckInterval = 10;
    KeepAliveInterval = 60;
    HintInterval = 5;
    AutoBuddyCheck = false;
    AutoNewsUpdate = false;
    NewsDue = NewsRunning = Docking = false;
    MinuteTicks = HintTicks = 0;
    MailCheckTicks = RefreshTicks = MinutesOnline = 0;
    BannerMinutes = 0;
    // Equal to the fixture's starting left edge, so no test docks the window unless it moves it.
    HomeLeft = 650;
}

// One hook call: at which heartbeat call, what, and with which arguments.
struct HookCall {
    // The fixture's call count when the hook ran; the first call is 1.
    int tick = 0;
    QString what;
    // Empty for a hook without arguments. A broadcast joins kind and text with "|", so a ping
    // reads "ping|".
    QString detail;
};

// Runs a Heartbeat without any window: each hook is a lambda that answers from the fixture's
// fields or appends to calls, and the tests compare the call numbers found there. Tests steer it
// through the session globals, the pointer, the window place and the clock.
class HeartbeatTest : public ::testing::Test {
protected:
    // Half past ten, so no hour begins during the longer runs.
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0))};
    Heartbeat beat;
    QPoint cursor{300, 200};
    int ticks = 0;
    QList<HookCall> calls;
    QString clockText;
    int left = 650;
    int screen = 800;
    // The Docking flag as it stood while the window was being moved; it is down again by the time
    // the call returns, so it has to be caught inside the hook.
    bool dockingDuringMove = false;
    // The answer the newsUpdateDue hook gives, not to be confused with the global NewsDue, which
    // the tests check as a result.
    bool newsDue = false;

    void SetUp() override
    {
        ResetHeartbeatGlobals(cursor);
        beat.setTimeZone(QTimeZone(3600));
        HeartbeatHooks& h = beat.Hooks();
        h.cursorPos = [this] { return cursor; };
        h.drawAwayButton = [this](bool down) { record("drawAway", down ? "down" : "up"); };
        h.showClock = [this](const QString& text) {
            clockText = text;
            record("clock");
        };
        h.windowLeft = [this] { return left; };
        h.screenWidth = [this] { return screen; };
        h.moveWindowLeft = [this](int to) {
            dockingDuringMove = Docking;
            // Fed back through windowLeft, so the next call sees the window at its new place.
            left = to;
            record("move", QString::number(to));
        };
        h.showSponsorBanner = [this] { record("banner"); };
        h.broadcastStatus = [this](const QString& kind, const QString& text) {
            record("broadcast", kind + "|" + text);
        };
        h.keepAliveTick = [this] { record("keepAlive"); };
        h.startPresenceRefresh = [this] { record("refresh"); };
        h.startLogin = [this](const QString& name) { record("login", name); };
        h.startMailCheck = [this](bool manual) { record("mail", manual ? "manual" : "auto"); };
        h.checkReminders = [this] { record("reminders"); };
        h.newsUpdateDue = [this] {
            // The question is recorded as well as the start, so the order test can see that it is
            // asked first.
            record("newsDue?");
            return newsDue;
        };
        h.startAutoNewsUpdate = [this] { record("news"); };
    }

    void record(const QString& what, const QString& detail = {}) { calls.append({ticks, what, detail}); }

    // n heartbeat calls, one second apart.
    void tick(int n = 1)
    {
        // The clock and the count move before the call, so the first call sees 10:30:01 and its
        // hooks record 1.
        for (int i = 0; i < n; ++i) {
            clock.advance(1000);
            ++ticks;
            beat.Timer2Timer();
        }
    }

    // The calls at which a hook ran (with this detail, when one is given).
    QList<int> ticksOf(const QString& what, const QString& detail = QString()) const
    {
        QList<int> at;
        // A null detail matches every call of the hook, while an empty one matches only calls
        // recorded without detail: ticksOf("login", "") asks for logins with an empty name.
        for (const HookCall& c : calls)
            if (c.what == what && (detail.isNull() || c.detail == detail))
                at.append(c.tick);
        return at;
    }
    QList<int> awayEvents() const
    {
        // Going away or coming back each leaves two entries, the button drawn and the status sent;
        // pings are left out.
        QList<int> at;
        for (const HookCall& c : calls)
            if (c.what == "drawAway" || (c.what == "broadcast" && c.detail != "ping|"))
                at.append(c.tick);
        return at;
    }
};

// ---- auto-away ----

TEST_F(HeartbeatTest, AwayAtThe601stIdleSecondOnceAndBackWhenThePointerMoves)
{
    // The limit has to be passed, not reached: 600 idle seconds leave the user present.
    tick(600);
    EXPECT_FALSE(AwayMode);
    EXPECT_TRUE(awayEvents().isEmpty());
    EXPECT_EQ(IdleInfo.IdleSeconds, 600u);

    tick();
    EXPECT_TRUE(AwayMode);
    EXPECT_TRUE(IdleInfo.AutoAway);
    EXPECT_EQ(AwayMessage, "ann is currently away from the computer.");
    EXPECT_EQ(ticksOf("drawAway", "down"), QList<int>{601});
    EXPECT_EQ(ticksOf("broadcast", "away|ann is currently away from the computer."), QList<int>{601});

    // Staying idle sends nothing more.
    tick(500);
    // The pair from call 601 is still all there is: one drawn button and one broadcast.
    EXPECT_EQ(awayEvents(), (QList<int>{601, 601}));

    // One pixel is enough to count as activity. Calls so far are 600 + 1 + 500, so the next is
    // 1102.
    cursor += QPoint(1, 0);
    tick();
    EXPECT_FALSE(AwayMode);
    EXPECT_FALSE(IdleInfo.AutoAway);
    EXPECT_EQ(IdleInfo.IdleSeconds, 0u);
    EXPECT_EQ(ticksOf("drawAway", "up"), QList<int>{1102});
    EXPECT_EQ(ticksOf("broadcast", "notaway|"), QList<int>{1102});

    // Still moving sends nothing; the next idle spell counts from the new place.
    cursor += QPoint(0, 5);
    tick();
    EXPECT_EQ(awayEvents().size(), 4);
    // The last move was seen at call 1103, and 601 idle calls later is 1704.
    tick(601);
    EXPECT_TRUE(AwayMode);
    EXPECT_EQ(ticksOf("broadcast", "away|ann is currently away from the computer."), (QList<int>{601, 1704}));
}

TEST_F(HeartbeatTest, AMoveWithinTheTenMinutesStartsTheCountAgain)
{
    tick(599);
    // The pointer jumps just before call 600, which therefore counts zero idle seconds; the 601st
    // call after it is 1201.
    cursor = QPoint(0, 0);
    tick();
    EXPECT_EQ(IdleInfo.IdleSeconds, 0u);
    tick(600);
    EXPECT_FALSE(AwayMode);
    tick();
    EXPECT_TRUE(AwayMode);
    EXPECT_EQ(ticksOf("broadcast", "away|ann is currently away from the computer."), QList<int>{1201});
}

TEST_F(HeartbeatTest, AnAwayTheUserSetIsNeitherSetNorEndedHere)
{
    // AwayMode set while AutoAway stays false marks an away the user chose. Neither 700 idle calls
    // nor the move afterwards may touch it or its message.
    AwayMode = true;
    AwayMessage = "at lunch";
    tick(700);
    cursor += QPoint(3, 3);
    tick();
    EXPECT_TRUE(AwayMode);
    EXPECT_FALSE(IdleInfo.AutoAway);
    EXPECT_EQ(AwayMessage, "at lunch");
    EXPECT_TRUE(awayEvents().isEmpty());
}

TEST_F(HeartbeatTest, TheAwayMessageIsAShortText)
{
    LoginName = QString(250, u'x');
    tick(601);
    ASSERT_TRUE(AwayMode);
    // The text is cut at 255 characters: 250 for the name leave five, " is c".
    EXPECT_EQ(AwayMessage.size(), 255);
    EXPECT_TRUE(AwayMessage.startsWith(QString(250, u'x') + " is c"));
}

// ---- the minute and the periodic jobs ----

TEST_F(HeartbeatTest, PingAndRemindersEvery61Calls)
{
    // The counter runs from 0 to 60 and fires on the call after, so a "minute" is 61 calls and 183
    // calls hold three.
    tick(183);
    EXPECT_EQ(ticksOf("broadcast", "ping|"), (QList<int>{61, 122, 183}));
    EXPECT_EQ(ticksOf("reminders"), (QList<int>{61, 122, 183}));
    EXPECT_EQ(MinuteTicks, 0);
    EXPECT_EQ(MinutesOnline, 3);

    // Pings go on after a connection-down (the peer link then reaches no one); the minutes
    // online do not count.
    Connected = LoggedIn = false;
    tick(61);
    EXPECT_EQ(ticksOf("broadcast", "ping|").size(), 4);
    EXPECT_EQ(ticksOf("reminders").size(), 4);
    EXPECT_EQ(MinutesOnline, 3);
}

TEST_F(HeartbeatTest, TheSponsorBannerEvery15MinutesWhileConnected)
{
    // Fifteen minutes of 61 calls are 915, so two rounds end at 1830 with every counter involved
    // back at zero.
    tick(2 * 15 * 61);
    EXPECT_EQ(ticksOf("banner"), (QList<int>{915, 1830}));

    // Disconnected minutes do not count towards it.
    calls.clear();
    // Restarts only the test's own numbering; the heartbeat's counters carry on.
    ticks = 0;
    // Fourteen connected minutes, then five disconnected ones that must leave the count at 14. The
    // next connected minute is the twentieth of this run, hence call 20 * 61.
    tick(14 * 61);
    Connected = false;
    tick(5 * 61);
    EXPECT_EQ(BannerMinutes, 14);
    EXPECT_TRUE(ticksOf("banner").isEmpty());
    Connected = true;
    tick(61);
    EXPECT_EQ(ticksOf("banner"), QList<int>{20 * 61});
    EXPECT_EQ(BannerMinutes, 0);
}

TEST_F(HeartbeatTest, ThePresenceRefreshAtItsPeriodWhenTheFlagsAgree)
{
    struct Case {
        bool loggedIn;
        bool connected;
        bool refreshes;
    };
    // The refresh runs when both flags are set or both are clear, and is held back when they
    // differ.
    for (const Case c : {Case{true, true, true}, Case{false, false, true}, Case{false, true, false},
                         Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "logged in " << c.loggedIn << ", connected " << c.connected);
        calls.clear();
        ticks = 0;
        // Each case needs a full period from zero, or its refresh would not fall on calls 601 and
        // 1202.
        RefreshTicks = 0;
        KeepAliveInterval = 10;
        LoggedIn = c.loggedIn;
        Connected = c.connected;
        tick(2 * 601);
        EXPECT_EQ(ticksOf("refresh"), c.refreshes ? (QList<int>{601, 1202}) : QList<int>());
        // The count wraps at the period even where the refresh is held back, so a blocked refresh
        // waits for the next period.
        EXPECT_EQ(RefreshTicks, 0);
    }

    // The default period, an hour and a second.
    calls.clear();
    ticks = 0;
    LoggedIn = Connected = true;
    KeepAliveInterval = 60;
    tick(3601);
    EXPECT_EQ(ticksOf("refresh"), QList<int>{3601});
}

TEST_F(HeartbeatTest, TheBuddyCheckAtItsPeriodWhenSwitchedOn)
{
    AutoBuddyCheck = true;
    tick(2 * 301);
    // The automatic check logs in with an empty name.
    EXPECT_EQ(ticksOf("login", ""), (QList<int>{301, 602}));

    // Switched off, the count still wraps and nothing starts.
    calls.clear();
    AutoBuddyCheck = false;
    tick(301);
    EXPECT_TRUE(ticksOf("login").isEmpty());
    EXPECT_EQ(HintTicks, 0);
}

TEST_F(HeartbeatTest, TheMailCheckCountsOnlyWhileSwitchedOn)
{
    // Longer than one period of 601 calls, so a count that ran while switched off would have
    // shown.
    tick(700);
    EXPECT_EQ(MailCheckTicks, 0);
    EXPECT_TRUE(ticksOf("mail").isEmpty());

    MailCheckEnabled = true;
    MailCheckInterval = 10;
    tick(2 * 601);
    // Counted from the switch-on after call 700: 700 + 601 and 700 + 1202.
    EXPECT_EQ(ticksOf("mail", "auto"), (QList<int>{1301, 1902}));
}

TEST_F(HeartbeatTest, TheKeepaliveCountdownEverySecondConnectedOrNot)
{
    tick(3);
    Connected = LoggedIn = false;
    tick(2);
    EXPECT_EQ(ticksOf("keepAlive"), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(HeartbeatTest, EveryStepInItsOrder)
{
    // Every counter one short of firing, so one call runs every step.
    IdleInfo.IdleSeconds = 600;
    // Ten minutes are 600 counts, so the next call is the 601st; the other counters below are set
    // one short of their limits in the same way.
    MailCheckEnabled = true;
    MailCheckTicks = 600;
    MinuteTicks = 60;
    BannerMinutes = 14;
    RefreshTicks = 3600;
    AutoBuddyCheck = true;
    HintTicks = 300;
    // Right of the home place at 650, so the docking step moves the window to 800 - 4 = 796.
    left = 700;
    AutoNewsUpdate = true;
    newsDue = true;
    tick();
    QStringList order;
    for (const HookCall& c : calls)
        order << c.what + (c.detail.isEmpty() ? QString() : "(" + c.detail + ")");
    // Away comes first and the news last. The sequence is the contract here: moving a step in the
    // heartbeat breaks this test even when each step still works alone.
    EXPECT_EQ(order, (QStringList{"drawAway(down)", "broadcast(away|ann is currently away from the computer.)",
                                  "clock", "keepAlive", "mail(auto)", "banner", "broadcast(ping|)",
                                  "reminders", "refresh", "login", "move(796)", "newsDue?", "news"}));
}

// ---- docking ----

TEST_F(HeartbeatTest, AWindowPushedRightOfItsHomePlaceIsDocked)
{
    // Docking needs a left edge right of home that is not already the docked place: 651 and even
    // 900 go to 796, while 650 and 796 stay put.
    struct Case {
        int left;
        bool docks;
    };
    // Home at 650, docked at 796 on a screen 800 wide.
    for (const Case c : {Case{651, true}, Case{700, true}, Case{799, true}, Case{900, true},
                         Case{650, false}, Case{100, false}, Case{796, false}, Case{-20, false}}) {
        SCOPED_TRACE(c.left);
        calls.clear();
        left = c.left;
        dockingDuringMove = false;
        tick();
        EXPECT_EQ(left, c.docks ? 796 : c.left);
        EXPECT_EQ(ticksOf("move").size(), c.docks ? 1 : 0);
        EXPECT_EQ(dockingDuringMove, c.docks);
        EXPECT_FALSE(Docking);
    }
}

// ---- the clock ----

TEST_F(HeartbeatTest, TheClockShowsLocalTimeAndInternetBeats)
{
    struct Case {
        int zoneHoursEast;
        QTime local;
        const char* shown;
    };
    // The beats are thousandths of a day in the zone one hour east of UTC, cut down to a whole
    // number. 15:07 at UTC is 16:07 there, 967 of 1440 minutes, so 671. Seven in the evening five
    // hours west gives 1041, which wraps to 41.
    const Case cases[] = {
        {1, QTime(0, 0, 1), "12:00am @0"},      // one second after midnight one hour east
        {1, QTime(23, 59, 0), "11:59pm @999"},
        {1, QTime(23, 59, 59), "11:59pm @999"},
        {10, QTime(1, 0, 0), "1:00am @666"},    // t negative: 1000 added
        {0, QTime(15, 7, 0), "3:07pm @671"},
        {0, QTime(12, 0, 0), "12:00pm @541"},
        {0, QTime(9, 5, 30), "9:05am @420"},
        {-5, QTime(19, 0, 0), "7:00pm @41"},    // past the day: 1000 subtracted
        {-12, QTime(23, 59, 59), "11:59pm @541"},
        {14, QTime(0, 0, 0), "12:00am @458"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        beat.setTimeZone(QTimeZone(c.zoneHoursEast * 3600));
        clock.setNow(QDateTime(QDate(2024, 3, 5), c.local));
        beat.UpdateClock();
        EXPECT_EQ(clockText, c.shown);
    }
}

TEST_F(HeartbeatTest, TheClockCountsTheDaylightHourOfItsZone)
{
    const QTimeZone berlin("Europe/Berlin");
    // A system without the zone database cannot build this zone, so the test is skipped there, not
    // failed.
    if (!berlin.isValid())
        GTEST_SKIP() << "no time zone data";
    beat.setTimeZone(berlin);
    // Winter: an hour east, midnight is beat 0. Summer: two hours east, so local midnight is
    // still the evening before in internet time.
    clock.setNow(QDateTime(QDate(2024, 1, 15), QTime(0, 0, 1)));
    beat.UpdateClock();
    EXPECT_EQ(clockText, "12:00am @0");
    clock.setNow(QDateTime(QDate(2024, 7, 1), QTime(0, 0, 1)));
    beat.UpdateClock();
    // Two hours east, 00:00:01 is 23:00:01 in the zone of the beats, which is 958 thousandths of
    // the day before.
    EXPECT_EQ(clockText, "12:00am @958");
}

// ---- news ----

TEST_F(HeartbeatTest, TheNewsUpdateStartsWhenDueEnabledConnectedAndIdle)
{
    struct Case {
        const char* name;
        // The time the heartbeat is to see during its call.
        QTime at;
        bool due;
        bool enabled;
        bool connected;
        bool running;
        bool starts;
    };
    const Case cases[] = {
        {"due by its schedule", QTime(10, 17, 30), true, true, true, false, true},
        {"top of the hour", QTime(11, 0, 0), false, true, true, false, true},
        // Another hour: the cases share one heartbeat, which starts the news once per top of the hour.
        {"third second of the hour", QTime(12, 0, 2), false, true, true, false, true},
        {"fourth second of the hour", QTime(11, 0, 3), false, true, true, false, false},
        {"not due", QTime(11, 1, 0), false, true, true, false, false},
        {"switched off", QTime(11, 0, 0), true, false, true, false, false},
        {"not connected", QTime(11, 0, 0), true, true, false, false, false},
        {"already running", QTime(11, 0, 0), true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set one second early because tick() advances it before calling.
        calls.clear();
        // The clock is read after the call's second has passed.
        clock.setNow(QDateTime(QDate(2024, 3, 5), c.at).addSecs(-1));
        newsDue = c.due;
        AutoNewsUpdate = c.enabled;
        Connected = c.connected;
        NewsRunning = c.running;
        tick();
        EXPECT_EQ(ticksOf("news").size(), c.starts ? 1 : 0);
        // NewsDue follows the schedule or the first three seconds of an hour, whether or not the
        // update may start.
        EXPECT_EQ(NewsDue, c.due || (c.at.minute() == 0 && c.at.second() < 3));
        // The hook here only records, so it is the heartbeat that raises NewsRunning when it
        // starts the update.
        EXPECT_EQ(NewsRunning, c.running || c.starts);
    }
}

TEST_F(HeartbeatTest, TheTopOfTheHourStartsTheNewsOnceWhileItRuns)
{
    AutoNewsUpdate = true;
    // The six calls see 10:59:59 to 11:00:04. Three of them fall in the hour's first seconds, but
    // the first start leaves NewsRunning set and holds back the other two.
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 59, 58)));
    tick(6);
    EXPECT_EQ(ticksOf("news").size(), 1);
    EXPECT_TRUE(NewsRunning);
}

TEST_F(HeartbeatTest, AQuickRunAtTheTopOfTheHourIsNotStartedAgain)
{
    AutoNewsUpdate = true;
    // Each run ends before the next call, so only the hour itself may hold it back.
    beat.Hooks().startAutoNewsUpdate = [this] {
        record("news");
        // Clearing the flag at once takes away the guard the test above relies on.
        NewsRunning = false;
    };
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 59, 58)));
    tick(6);
    // Call 2 sees 11:00:00. Calls 3 and 4 are still in the top's seconds but start nothing.
    EXPECT_EQ(ticksOf("news"), QList<int>({2}));
    // The next hour's top starts it once more.
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(11, 59, 58)));
    tick(6);
    EXPECT_EQ(ticksOf("news"), QList<int>({2, 8}));
    // Its own schedule still starts it within the top's seconds.
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(11, 59, 59)));
    newsDue = true;
    tick(2);
    // Calls 13 and 14 see 12:00:00 and 12:00:01. The start for the top of twelve was used at call
    // 8, so both of these come from the schedule alone.
    EXPECT_EQ(ticksOf("news"), QList<int>({2, 8, 13, 14}));
}

TEST_F(HeartbeatTest, WithoutItsCalleesEachStepOnlyCounts)
{
    // Drops every hook SetUp installed. The pointer is put back on the next line, since without it
    // the heartbeat would read the real one and the idle count would depend on the machine.
    beat.Hooks() = HeartbeatHooks();
    beat.Hooks().cursorPos = [this] { return cursor; };
    MailCheckEnabled = AutoBuddyCheck = AutoNewsUpdate = true;
    KeepAliveInterval = 10;
    // The first call then sees 11:00:00, so the news comes due with no callee to start it.
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 59, 59)));
    // Fifteen minutes of 61 calls: enough for the banner's count to wrap and for the 601-call
    // periods to pass once.
    tick(915);
    EXPECT_TRUE(AwayMode);
    EXPECT_EQ(MinutesOnline, 15);
    EXPECT_EQ(BannerMinutes, 0);
    EXPECT_EQ(RefreshTicks, 915 - 601);
    // Nobody runs the news, so nobody says it runs.
    EXPECT_FALSE(NewsRunning);
}

// ---- the main window's timer ----

const QByteArray AwaySkin = "[Header]\nSkinName=plain\n"
                            "[Window.screen]\nLeft=10\nTop=200\nRight=120\nBottom=400\n"
                            "[Window.statusbar]\nLeft=10\nTop=456\nRight=120\nBottom=472\n"
                            "[button.away]\nLeft=70\nTop=70\nRight=120\nBottom=90\nstate=1\n"
                            "[button.exit]\nLeft=40\nTop=110\nRight=120\nBottom=130\n";

// Runs the heartbeat inside a real main window built on a small skin with an away button, so the
// tests see what the hooks do to its label, button and position.
class HeartbeatWindowTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::SoundRecorder sounds;
    platform::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(15, 7, 0))};
    std::unique_ptr<QWidget> owner;
    // Becomes null if the window is deleted elsewhere, so the delete in TearDown then does
    // nothing.
    QPointer<TForm1> form;
    QPoint cursor{300, 200};

    void SetUp() override
    {
        // Written before the window is shown, because showing it loads the skin.
        skintest::WriteSkin(dirs.programFile("skins/active"), AwaySkin);
        ResetHeartbeatGlobals(cursor);
        owner = std::make_unique<QWidget>();
        form = CreateMainWindow(owner.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        ASSERT_NE(form->Beat, nullptr);
        form->Beat->setTimeZone(QTimeZone(0));
        // Only the pointer is replaced; the other hooks stay as the window wired them.
        form->Beat->Hooks().cursorPos = [this] { return cursor; };
    }
    void TearDown() override
    {
        // The window goes before its owner, which could otherwise delete it as a child.
        delete form.data();
        owner.reset();
    }

    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance(1000);
            // Calls the timer's handler directly, so hundreds of seconds pass without waiting.
            form->Timer2Timer();
        }
    }
    TOrvikButton* away() const { return form->SkinButtons.FindSkinButton("button.away"); }
    // What the window currently shows in the button's place. The tests compare it with the same
    // area of the pressed and the normal face images.
    QImage awayFace() const { return form->Faces.FaceBitmap.copy(away()->Bounds().ToQRect()); }
    QImage pressedFace() const { return form->Faces.PressedFaces.copy(away()->Bounds().ToQRect()); }
    QImage normalFace() const { return form->Faces.NormalFaces.copy(away()->Bounds().ToQRect()); }
    int screenWidth() const { return QGuiApplication::primaryScreen()->geometry().width(); }
};

TEST_F(HeartbeatWindowTest, TheClockLabelAndTheLock)
{
    form->LockMainWindow();
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_EQ(form->Time->text(), "Click Here");

    // Unlocking starts the timer; "Click Here" stays until its first call.
    form->UnlockMainWindow();
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer2->interval(), 1000);
    EXPECT_EQ(form->Time->text(), "Click Here");
    // The hint state ends at once on unlocking, though the text stays until the heartbeat writes
    // the time.
    EXPECT_FALSE(form->TimeHintShown());
    // The timer itself drives the heartbeat (made quick here, so the test need not wait).
    form->Timer2->setInterval(5);
    // The fake clock stands still at 15:07:00 in UTC, so whichever call comes first writes this
    // same text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Time->text() == "3:07pm @671"; }, 2000));
    form->Timer2->setInterval(1000);

    // Locked again, the label asks to be clicked and the timer no longer changes it.
    form->LockMainWindow();
    EXPECT_EQ(form->Time->text(), "Click Here");
    EXPECT_TRUE(form->TimeHintShown());
    EXPECT_FALSE(form->Timer2->isActive());
}

TEST_F(HeartbeatWindowTest, AutoAwayDrawsTheAwayButton)
{
    // The lookup must have found the button, as the lines below use the pointer unchecked.
    ASSERT_NE(away(), nullptr);
    tick(600);
    EXPECT_FALSE(away()->Down);
    EXPECT_EQ(awayFace(), normalFace());
    tick();
    EXPECT_TRUE(AwayMode);
    EXPECT_TRUE(away()->Down);
    EXPECT_EQ(awayFace(), pressedFace());

    cursor += QPoint(10, 0);
    tick();
    EXPECT_FALSE(AwayMode);
    EXPECT_FALSE(away()->Down);
    EXPECT_EQ(awayFace(), normalFace());
}

TEST_F(HeartbeatWindowTest, ReadsThePointerWhereNoSeamIsSet)
{
    form->Beat->Hooks().cursorPos = nullptr;
    QCursor::setPos(QPoint(40, 50));
    // Some platforms ignore setPos; without a pointer that moves, nothing below could be tested.
    if (QCursor::pos() != QPoint(40, 50))
        GTEST_SKIP() << "this platform does not move the pointer";
    // This call finds the pointer away from its recorded place, so it stores the new one and
    // starts the count at zero. The 601 calls after it then reach away.
    tick();
    EXPECT_EQ(QPoint(IdleInfo.LastCursorX, IdleInfo.LastCursorY), QPoint(40, 50));
    tick(601);
    EXPECT_TRUE(AwayMode);
    QCursor::setPos(QPoint(41, 50));
    tick();
    EXPECT_FALSE(AwayMode);
}

TEST_F(HeartbeatWindowTest, TheWindowPushedRightOfHomeDocksWithinASecond)
{
    // Taken from the shown window, not assumed to be the 650 set before it was created.
    const int home = HomeLeft;
    const int docked = screenWidth() - 4;
    form->move(home + 30, form->y());
    tick();
    EXPECT_EQ(form->x(), docked);
    EXPECT_FALSE(Docking);

    // At home, or left of it, it stays.
    form->MoveHome();
    tick();
    EXPECT_EQ(form->x(), home);
    form->move(home - 100, form->y());
    tick();
    EXPECT_EQ(form->x(), home - 100);
}

} // namespace

TEST_F(HeartbeatWindowTest, TheMinuteChecksTheReminders)
{
    LoginName = "ann";
    // Daily since the first of March and due at three, so it is already overdue at 3:07 PM. Only
    // the minute's job brings it up.
    AddReminder("tea", "3/1/2024", "3:00 PM", RepeatDaily, "Tea time", false, true, NeverDisplayed);
    const auto reminderNotes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TForm8*>(w) && w->isVisible();
        return n;
    };
    tick(60);
    EXPECT_EQ(reminderNotes(), 0);
    tick();
    EXPECT_EQ(reminderNotes(), 1);
    // The 61st call sees 15:07:00 plus 61 seconds, and that is the time stored as last displayed.
    EXPECT_EQ(TaskList.Find("tea")->LastDisplayed, "3/5/2024 3:08:01 PM");
}
