#include "clock.h"
#include "recorders.h"
#include "turns.h"
#include "workslices.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace platform;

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

// Many sources flooding at once share one budget per turn of the event loop, counted by an
// event that posts itself again: however many there are, a turn holds at most WorkSliceMs of
// their pieces, plus the one piece that ran past it. Waiting sources take turns a piece each,
// so a source that comes late with one piece has it done before any flooder does two more.
TEST(WorkSlices, AllSourcesShareOneBudgetPerTurnAndTakeTurnsInIt)
{
    FakeClock clock;
    constexpr int kFlooders = 20;
    constexpr int kPieces = 30;
    constexpr qint64 kCostMs = 7;
    TurnCounter turns;

    QObject owner;
    QMap<int, qint64> costInTurn;
    std::vector<int> done(kFlooders, 0);
    std::vector<WorkSlices*> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        flooders.push_back(new WorkSlices(
            [&, i] {
                costInTurn[turns.turns()] += kCostMs;
                clock.advance(kCostMs);
                return ++done[i] < kPieces;
            },
            &owner));
    }
    // As their connections' reads would, all in one turn.
    for (WorkSlices* w : flooders)
        w->run();
    const std::vector<int> doneBeforeLate = done;
    std::vector<int> doneAtLate;
    auto* late = new WorkSlices(
        [&] {
            doneAtLate = done;
            costInTurn[turns.turns()] += kCostMs;
            clock.advance(kCostMs);
            return false;
        },
        &owner);
    late->run();

    const bool finished = QTest::qWaitFor(
        [&] { return std::all_of(done.begin(), done.end(), [](int n) { return n == kPieces; }); }, 20000);
    turns.stop();
    ASSERT_TRUE(finished);
    for (auto it = costInTurn.cbegin(); it != costInTurn.cend(); ++it)
        EXPECT_LT(it.value() - kCostMs, WorkSliceMs) << "turn " << it.key() << " held " << it.value() << " ms";
    ASSERT_EQ(doneAtLate.size(), std::size_t(kFlooders));
    for (int i = 0; i < kFlooders; ++i)
        EXPECT_LE(doneAtLate[i], doneBeforeLate[i] + 1) << "flooder " << i;
    for (WorkSlices* w : flooders)
        EXPECT_FALSE(w->queued());
}
