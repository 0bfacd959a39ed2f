/*
 * Checks that a FakeClock governs both the date and the tick count while it lives and then puts
 * back what it replaced, and that the window helpers change flags without showing or hiding a
 * window.
 */
#include "clock.h"
#include "windowhelpers.h"

#include "printers.h"
#include "recorders.h"

#include <QDateTime>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform;

TEST(Clock, FakeClockMovesDateAndTicksTogether)
{
    const qint64 realTicks = TickCount();
    {
        const QDateTime start(QDate(2001, 12, 31), QTime(23, 59, 30));
        FakeClock clock(start, 5000);
        EXPECT_EQ(Now(), start);
        EXPECT_EQ(TickCount(), 5000);
        // 45 seconds after 23:59:30 is 00:00:15 in the next year, and the ticks go from 5000 to
        // 50000.
        clock.advance(45000);
        EXPECT_EQ(Now(), QDateTime(QDate(2002, 1, 1), QTime(0, 0, 15)));
        EXPECT_EQ(TickCount(), 50000);
        {
            FakeClock inner(start, 1);
            EXPECT_EQ(TickCount(), 1);
        }
        EXPECT_EQ(TickCount(), 50000) << "the outer clock was not put back";
    }
    EXPECT_GE(TickCount(), realTicks);
    EXPECT_LE(qAbs(Now().secsTo(QDateTime::currentDateTime())), 2);
}

TEST(WindowHelpers, FlagsChangeWithoutHidingTheWindow)
{
    QWidget window;
    window.show();
    // Qt hides a visible window when its flags are set, so being visible afterwards means that the
    // helper showed it again.
    MakeToolWindow(&window);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.isVisible());
    SetTopMost(&window, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.isVisible());
    SetTopMost(&window, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());

    QWidget hidden;
    SetTopMost(&hidden, true);
    EXPECT_FALSE(hidden.isVisible()) << "a hidden window was shown";

    window.showMinimized();
    BringToFront(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}
