/*
 * Tests how HandOverOrContinue treats a starting program when others may already be running.
 * WindowEndpoint objects with set titles and ranks stand for the running programs; the tests check
 * the returned StartOutcome, then use QSignalSpy to see which endpoint was asked to come forward,
 * move or take a message. Those signals may arrive only through the event loop, so the tests wait
 * for them after the call.
 */
#include "app/entry.h"
#include "app/signon.h"

#include "printers.h"
#include "rendezvous.h"
#include "scriptedboxes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

using namespace hubdesk;
using platform::BoxButtons;
using platform::BoxKind;
using platform::BoxResult;
using platform::WindowEndpoint;

namespace {

const QString AppTitle = QString::fromUtf8("ORVIK\u00AE");
const QString Updater = QString::fromUtf8("Navrel\u00AE");

class Entry : public ::testing::Test {
protected:
    // Built anew with the fixture for each test; holds the answers for message boxes that would
    // otherwise need a user.
    platform::ScriptedBoxes boxes;
};

} // namespace

TEST_F(Entry, NobodyRunningMakesThisTheFirstInstance)
{
    EXPECT_EQ(HandOverOrContinue(""), StartOutcome::FirstInstance);
    EXPECT_EQ(HandOverOrContinue("orvik:plugin?x"), StartOutcome::FirstInstance);
}

TEST_F(Entry, ASecondStartBringsTheSignOnWindowForwardWithoutMovingIt)
{
    QWidget signOnWindow;
    WindowEndpoint signOn("Sign On", platform::RankWindow, &signOnWindow);
    QWidget appWindow;
    appWindow.resize(130, 486);
    // Present as well, to show that the sign-on window is chosen over it: this endpoint must get
    // no message.
    WindowEndpoint app(AppTitle, platform::RankTopMostWindow, &appWindow);
    QSignalSpy front(&signOn, &WindowEndpoint::bringToFrontRequested);
    QSignalSpy signOnMoved(&signOn, &WindowEndpoint::moveRequested);
    QSignalSpy appMessages(&app, &WindowEndpoint::messageReceived);

    EXPECT_EQ(HandOverOrContinue(""), StartOutcome::BroughtToFront);
    EXPECT_TRUE(front.wait(2000));
    EXPECT_EQ(signOnMoved.count(), 0);
    EXPECT_EQ(appMessages.count(), 0);
}

TEST_F(Entry, WithoutASignOnWindowTheMainWindowGoesHomeAndForward)
{
    // The main window as a second start sees it: it answers its client size itself.
    QWidget mainWindow;
    mainWindow.resize(140, 400);
    WindowEndpoint main(AppTitle, platform::RankTopMostWindow, &mainWindow);
    QSignalSpy front(&main, &WindowEndpoint::bringToFrontRequested);
    QSignalSpy moved(&main, &WindowEndpoint::moveRequested);

    EXPECT_EQ(HandOverOrContinue(""), StartOutcome::BroughtToFront);
    // The signal may have come before the wait began, and wait() sees only new ones, so the count
    // is checked too.
    ASSERT_TRUE(front.wait(2000) || front.count() == 1);
    if (moved.isEmpty()) {
        ASSERT_TRUE(moved.wait(2000));
    }
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Twenty pixels from the right edge and centred vertically, 200 being half the height of 400.
    // On a 1920 by 1080 screen that is (1760, 340).
    EXPECT_EQ(moved.at(0).at(0).toPoint(), QPoint(screen.width() - 140 - 20, screen.height() / 2 - 200));
}

TEST_F(Entry, TheHiddenApplicationWindowIsNotMoved)
{
    // No widget is given here, unlike the main window above.
    WindowEndpoint app(AppTitle, platform::RankApplicationWindow);
    QSignalSpy moved(&app, &WindowEndpoint::moveRequested);
    QSignalSpy messages(&app, &WindowEndpoint::messageReceived);
    EXPECT_EQ(HandOverOrContinue("wm_undock"), StartOutcome::HandedOver);
    EXPECT_TRUE(messages.wait(2000) || messages.count() > 0);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(Entry, AnArgumentIsHandedOverCutTo255Characters)
{
    QWidget signOnWindow;
    WindowEndpoint signOn("Sign On", platform::RankWindow, &signOnWindow);
    QSignalSpy messages(&signOn, &WindowEndpoint::messageReceived);
    QSignalSpy front(&signOn, &WindowEndpoint::bringToFrontRequested);

    // 8 + 300 + 4 = 312 characters, so the cut at 255 leaves the folder and 247 x's, without the
    // extension.
    const QString argument = "C:\\data\\" + QString(300, 'x') + ".odf";
    EXPECT_EQ(HandOverOrContinue(argument), StartOutcome::HandedOver);
    ASSERT_TRUE(messages.wait(2000));
    const QList<QVariant> m = messages.at(0);
    EXPECT_EQ(m.at(0).toUInt(), platform::WM_USER_NOTIFY);
    EXPECT_EQ(m.at(1).toLongLong(), 0);
    EXPECT_EQ(m.at(2).toLongLong(), HandOverAtom);
    EXPECT_EQ(m.at(3).toString(), argument.left(255));
    // A hand-over does not bring the window forward.
    EXPECT_EQ(front.count(), 0);
}

TEST_F(Entry, AnUpdateInProgressRefusesEveryStart)
{
    WindowEndpoint updater(Updater, platform::RankWindow);
    QWidget signOnWindow;
    WindowEndpoint signOn("Sign On", platform::RankWindow, &signOnWindow);
    QSignalSpy messages(&signOn, &WindowEndpoint::messageReceived);
    QSignalSpy front(&signOn, &WindowEndpoint::bringToFrontRequested);

    const QString warning = QString::fromUtf8("\rORVIK update is in progress, cannot start ORVIK\u00AE.");
    EXPECT_EQ(UpdateInProgressText(), warning);
    for (const QString& argument : {QString(), QString("wm_undock")}) {
        // One box is expected for each start, with or without an argument.
        boxes.expect(warning, BoxKind::Warning, BoxButtons::Ok, BoxResult::Ok);
        EXPECT_EQ(HandOverOrContinue(argument), StartOutcome::UpdateInProgress);
    }
    // Here the wait must run out: a message within 300 ms would mean the start was still handed
    // over.
    EXPECT_FALSE(messages.wait(300));
    EXPECT_EQ(front.count(), 0);
}
