#include "clock.h"
#include "workslices.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A clock that moves on by a fixed step each time it is read.
class SteppingClock {
public:
    explicit SteppingClock(qint64 msPerLook)
        : m_previous(SetClockSource({{}, [this, msPerLook] { return m_ticks += msPerLook; }}))
    {
    }
    ~SteppingClock() { SetClockSource(m_previous); }

private:
    qint64 m_ticks = 1000000;
    ClockSource m_previous;
};

} // namespace

// A slice lasts WorkSliceMs, however many pieces that is; the rest goes on in later turns.
TEST(WorkSlices, ASliceIsBoundedByTimeNotByCount)
{
    struct Case {
        const char* name;
        qint64 msPerLook;
        int pieces;
        qint64 mostPerSlice;
    };
    const Case cases[] = {
        {"pieces that cost nothing all go at once", 0, 5000, 5000},
        {"a tenth of a slice each", WorkSliceMs / 10, 95, 10},
        {"a whole slice each", WorkSliceMs, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteppingClock clock(c.msPerLook);
        QObject owner;
        int done = 0;
        QList<int> doneBySlice;
        WorkSlices* work = nullptr;
        work = new WorkSlices(
            [&] {
                if (doneBySlice.size() < work->slices())
                    doneBySlice.append(0);
                ++doneBySlice.last();
                return ++done < c.pieces;
            },
            &owner);
        work->run();
        EXPECT_EQ(doneBySlice.size(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == c.pieces; }, 10000));
        EXPECT_FALSE(work->queued());
        const qint64 slices = (c.pieces + c.mostPerSlice - 1) / c.mostPerSlice;
        EXPECT_EQ(work->slices(), slices);
        for (int n : doneBySlice)
            EXPECT_LE(n, c.mostPerSlice);
    }
}

TEST(WorkSlices, RunLaterRunsOnceHoweverOftenAsked)
{
    QObject owner;
    int runs = 0;
    auto* work = new WorkSlices([&] { return ++runs, false; }, &owner);
    work->runLater();
    work->runLater();
    EXPECT_TRUE(work->queued());
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !work->queued(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// A piece may end the owner (a window closed by a line), or run a nested event loop in which
// the next slice's turn comes: neither is a problem.
TEST(WorkSlices, APieceMayEndTheOwnerOrWaitInANestedLoop)
{
    SteppingClock clock(WorkSliceMs); // one piece a slice
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> watched = owner.get();
    int done = 0;
    auto* ending = new WorkSlices(
        [&] {
            if (++done == 2)
                owner.reset();
            return true;
        },
        owner.get());
    ending->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 2);

    QObject second;
    QList<int> order;
    int next = 0;
    WorkSlices* nested = nullptr;
    nested = new WorkSlices(
        [&] {
            const int piece = next++;
            order.append(piece);
            if (piece == 0) {
                nested->runLater(); // its turn comes inside the nested loop and must wait
                QTest::qWait(50);
            }
            order.append(-piece);
            return next < 3;
        },
        &second);
    nested->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next == 3 && !nested->queued(); }, 5000));
    EXPECT_EQ(order, (QList<int>{0, 0, 1, -1, 2, -2}));
}
