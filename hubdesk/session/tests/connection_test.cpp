// WM_USER+400 as the main window handles it: connection up and down, the docking toggle and
// the hand-over, and what of it reaches the layers above through the session hooks.
#include "sessionfakes.h"

#include "session/connection.h"
#include "session/login.h"
#include "session/sessionstate.h"

#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"

#include <QTemporaryFile>
#include <QTest>

using namespace hubdesk;

namespace {

class Connection : public SessionTest {
protected:
    // Holds the ads index, so a log-in job stays at work until released.
    ScriptedHttp server{[this](const QByteArray& target) {
        // The index is the job's first request, so holding it stops the job before it asks for the
        // log-in.
        if (target.endsWith("/ads.idx"))
            return ScriptedHttp::Answer{200, "[orvik]\r\n", holdAds};
        // Any other request, "/login.asp" included, is answered "nil", which the tests expect to
        // end in the wrong-password box.
        return ScriptedHttp::Answer{200, "nil\r\n", false};
    }};
    // Looked at for each request; set it to false before the job starts to let the log-in run
    // straight through.
    bool holdAds = true;

    Connection() { configure(server.hostPort(), "http://" + server.hostPort()); }
};

} // namespace

TEST_F(Connection, CodeOneTwiceWhileLoggedOutStartsOneJob)
{
    // PlaySoundNo needs both SoundOn and an existing file. The setting must be on disk before
    // LoadClientSettings reads it, or the recorder below sees nothing.
    dirs.writeProgramFile("Channels.ini", "[Settings]\r\nSound=1\r\n");
    dirs.writeProgramFile("assets/sounds/startup.wav", "RIFF");
    LoadClientSettings();
    platform::SoundRecorder sounds;
    signOn("alice", "secret");

    // Any key that is not empty will do, so that the check below proves it was cleared.
    LastTipKey = "qtip1007";
    WMUserNotify(NotifyConnectionUp, {});
    EXPECT_TRUE(Connected);
    EXPECT_TRUE(LoginRunning);
    EXPECT_EQ(LocalAddress, "10.0.0.5");
    // The empty tip key: the last tip may show again.
    EXPECT_EQ(LastTipKey, "");
    EXPECT_EQ(orvik::IniFile(dirs.programFile("Channels.ini")).readString("Settings", "firsttimer"), "0");
    ASSERT_EQ(sounds.paths().size(), 1);
    EXPECT_TRUE(sounds.paths().first().endsWith("assets/sounds/startup.wav"));
    // Kept to compare with LoginThread after the second code: the same pointer means that no other
    // job took its place.
    const QPointer<TRegisterUserThread1> first = LoginThread;
    // Waits with the event loop running until the request is held and LoggingIn is set. Otherwise
    // the second code could arrive before the request is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() == 1 && LoggingIn; }, 10000));

    // The second code only re-reads the address while the request is under way.
    dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nlocalAddress=10.0.0.6\r\n");
    WMUserNotify(NotifyConnectionUp, {});
    EXPECT_EQ(LocalAddress, "10.0.0.6");
    EXPECT_EQ(LoginThread.data(), first.data());
    EXPECT_EQ(sounds.paths().size(), 1);
    // Leaves a wrongly started second job time to send its request before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(server.targets().size(), 1);

    platform::ScriptedBoxes boxes;
    // Scripted before the release, because the refusal can bring up the box as soon as the job
    // moves on.
    boxes.expect(WrongPasswordText, platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    server.release("[orvik]\r\n");
    ASSERT_TRUE(waitForLoginEnd());
    // One index request and one log-in request, in that order; after a refusal no catalogue is
    // fetched.
    EXPECT_EQ(server.paths(), QList<QByteArray>({"/images/orvik/ads.idx", "/login.asp"}));
}

TEST_F(Connection, CodeMinusOneTakesTheSessionOfflineAndKeepsTheHeartbeat)
{
    // Online and logged in, away, with the heartbeat running.
    Connected = true;
    LoggedIn = true;
    LoggingIn = true;
    AwayMode = true;
    NewsDue = true;
    MinutesOnline = 42;
    // Set to the opposite of what is expected afterwards, so the check shows that going down
    // raises the flag again.
    UpdateCheckPending = false;
    LocalAddress = "10.0.0.5";
    view.UnlockMainWindow();
    // Forgets the unlock call, so that the exact list below holds only what the connection-down
    // causes.
    view.calls.clear();

    WMUserNotify(NotifyConnectionDown, {});
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(LoggedIn);
    EXPECT_FALSE(LoggingIn);
    EXPECT_FALSE(AwayMode);
    EXPECT_FALSE(NewsDue);
    EXPECT_EQ(MinutesOnline, 0);
    EXPECT_TRUE(UpdateCheckPending);
    EXPECT_EQ(LocalAddress, "0.0.0.0");
    EXPECT_EQ(view.calls, QStringList({"ClearSearchBox", "ClearPeerConnections", "ClearChatWindows",
                                       "Color " + ButtonShadowGrey().name(), "Status offline"}));
    // UnlockMainWindow turned the heartbeat on. LockMainWindow would turn it off, and the list
    // above shows that it is not called.
    EXPECT_TRUE(view.heartbeat);

    // The next connection-up starts a new log-in.
    signOn("alice", "secret");
    holdAds = false;
    platform::ScriptedBoxes boxes;
    boxes.expect(WrongPasswordText, platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    WMUserNotify(NotifyConnectionUp, {});
    EXPECT_TRUE(LoginRunning);
    ASSERT_TRUE(waitForLoginEnd());
}

TEST_F(Connection, CodeTwelveDocksAndBringsTheWindowHome)
{
    // HomeLeft is 800 on a screen 1024 wide: docked means a left edge of 1020.
    const struct {
        const char* name;
        int left;
        int first;
        int second;
    } cases[] = {
        {"at home", 800, 1020, 800},
        {"dragged left of home", 500, 1020, 800},
        {"pushed right of home", 900, 800, 1020},
        {"docked", 1020, 800, 1020},
    };
    // A left edge at home or left of it docks, one to the right of home goes home. From 500 the
    // toggles give 1020, then 800; from 900 they give 800, then 1020.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setLeft(c.left);
        WMUserNotify(NotifyDockingToggle, {});
        EXPECT_EQ(view.left(), c.first);
        WMUserNotify(NotifyDockingToggle, {});
        EXPECT_EQ(view.left(), c.second);
    }
    EXPECT_FALSE(Connected);
}

TEST_F(Connection, OnlyTheExactUndockWordBringsTheWindowHome)
{
    QTemporaryFile file;
    // A real file on disk, since only an existing path is handed over; the ".gone" case uses its
    // name for one that is missing.
    ASSERT_TRUE(file.open());
    const struct {
        const char* name;
        // 0 stands for no atom, and then even a valid word or command is ignored.
        qint64 lParam;
        QString text;
        bool movesHome;
        QStringList hooks; // what reaches the layers above
    } cases[] = {
        {"the word", 0xC000, "wm_undock", true, {}},
        {"in capitals", 0xC000, "WM_UNDOCK", false, {}},
        {"with more after it", 0xC000, "wm_undock ", false, {}},
        {"no atom", 0, "wm_undock", false, {}},
        {"a URL command", 0xC000, "orvik:plugin?x", false, {"RunCommandUrl orvik:plugin?x"}},
        {"a URL command in capitals", 0xC000, "ORVIK:plugin?x", false, {"RunCommandUrl ORVIK:plugin?x"}},
        {"a URL command without an atom", 0, "orvik:plugin?x", false, {}},
        {"a file", 0xC000, file.fileName(), false, {"HandOverFile " + file.fileName()}},
        {"a missing file", 0xC000, file.fileName() + ".gone", false, {}},
        {"anything else", 0xC000, "hello", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts docked, so that a move home shows as a change from 1020 to 800.
        view.setLeft(1020);
        view.calls.clear();
        // A new recorder for each case, so calls from an earlier one are not counted again.
        HookRecorder hooks;
        WMUserNotify(c.lParam, c.text);
        EXPECT_EQ(view.left(), c.movesHome ? 800 : 1020);
        EXPECT_EQ(view.calls, c.movesHome ? QStringList({"Move 800"}) : QStringList());
        EXPECT_EQ(hooks.calls(), c.hooks);
    }
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(LoginRunning);
}

TEST_F(Connection, TheConnectionDownTakesTheBuddiesOfflineThroughTheHook)
{
    HookRecorder hooks;
    WMUserNotify(NotifyConnectionDown, {});
    EXPECT_EQ(hooks.calls(), QStringList({"SetBuddiesOffline"}));
}

TEST_F(Connection, NoMainWindowNoAction)
{
    // Ends the session, and Form1View() is null from here on.
    SetForm1View(nullptr);
    view.setLeft(1020);
    WMUserNotify(NotifyDockingToggle, {});
    WMUserNotify(0xC000, "wm_undock");
    WMUserNotify(NotifyConnectionDown, {});
    // An empty list shows that none of the three codes reached the unregistered view.
    EXPECT_EQ(view.calls, QStringList());
    // Registers the view again, which begins a new session because the current view is null.
    SetForm1View(&view, &view);
}
