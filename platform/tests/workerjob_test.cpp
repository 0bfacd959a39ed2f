/*
 * Runs jobs on real threads and checks which thread each part runs on, the order of the callbacks,
 * and what a stop request, an ended owner, an exception or a time limit does to a job. ProbeJob
 * takes its work and its end handler as lambdas, which mostly capture the test's locals by
 * reference, so a job must end before its test does. Tests see to that by waiting until a QPointer
 * to a self-freeing job turns null, or by calling wait() on a job on the stack. Program exit is
 * tried in a separate process, since it needs the application object to go away.
 */
#include "printers.h"
#include "workerjob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace platform;

namespace {

// A job whose Execute runs a body given by the test; it records where its handlers ran.
class ProbeJob : public WorkerJob {
public:
    // Set before start(), because the job's thread reads it without a lock. Left empty, Execute
    // only records its thread.
    std::function<void(ProbeJob&)> body;
    std::function<void()> onTerminate;
    // Atomic because the job's thread writes it and the test's thread reads it.
    std::atomic<QThread*> executeThread{nullptr};

    using WorkerJob::Queue;
    using WorkerJob::Synchronize;

protected:
    void Execute() override
    {
        // Recorded before the body runs, so the body can read it already.
        executeThread = QThread::currentThread();
        if (body)
            body(*this);
    }
    void OnTerminate() override
    {
        if (onTerminate)
            onTerminate();
    }
};

// Waits without running the event loop, as a UI thread that is busy elsewhere would.
bool SpinUntil(const std::function<bool()>& done, int ms)
{
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // bound.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QThread* UiThread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace

TEST(WorkerJob, RunsOnItsThreadAndHandsBackOnTheUiThread)
{
    // Needs no lock: the lambdas that append to it are all expected to run on the UI thread.
    QStringList events;
    std::atomic<QThread*> executeThread{nullptr}, syncThread{nullptr}, queueThread{nullptr};
    QThread* terminateThread = nullptr;
    QThread* finishedThread = nullptr;
    int valueSeenByJob = 0;
    int uiValue = 0;

    auto* job = new ProbeJob;
    // Turns null when the job is deleted, which lets the test see the end of an object it may no
    // longer touch.
    QPointer<ProbeJob> alive(job);
    job->setFreeOnTerminate(true);
    job->body = [&](ProbeJob& j) {
        executeThread = j.executeThread.load();
        const bool ran = j.Synchronize([&] {
            syncThread = QThread::currentThread();
            events << "sync";
            uiValue = 42;
        });
        // Synchronize waited: what the UI thread wrote is there now.
        valueSeenByJob = ran ? uiValue : -1;
        // Queue doesn't wait, so Execute may return before this call has run. The order expected
        // below still puts it ahead of the end handler.
        j.Queue([&] {
            queueThread = QThread::currentThread();
            events << "queued";
        });
    };
    job->onTerminate = [&] {
        terminateThread = QThread::currentThread();
        events << "terminate";
    };
    // Connected without a context object, so the lambda runs in whichever thread emits the signal,
    // and finishedThread shows which one that was.
    QObject::connect(job, &WorkerJob::finished, [&] {
        finishedThread = QThread::currentThread();
        events << "finished";
    });
    job->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000)); // freed itself

    EXPECT_NE(executeThread.load(), nullptr);
    EXPECT_NE(executeThread.load(), UiThread());
    EXPECT_EQ(events, (QStringList{"sync", "queued", "terminate", "finished"}));
    EXPECT_EQ(valueSeenByJob, 42);
    EXPECT_EQ(syncThread.load(), UiThread());
    EXPECT_EQ(queueThread.load(), UiThread());
    EXPECT_EQ(terminateThread, UiThread());
    EXPECT_EQ(finishedThread, UiThread());
}

TEST(WorkerJob, ExecuteIsNotOnTheUiThread)
{
    ProbeJob job;
    job.start();
    ASSERT_TRUE(job.wait(5000));
    EXPECT_NE(job.executeThread.load(), nullptr);
    EXPECT_NE(job.executeThread.load(), UiThread());
    // wait() returns before finished has been emitted. The signal comes through the event loop, so
    // a spy attached this late still catches it.
    QSignalSpy finished(&job, &WorkerJob::finished);
    ASSERT_TRUE(finished.wait(3000));
}

// The owner ends while the job is mid-way: nothing of the job reaches it any more, the waiting
// Synchronize returns at once without the UI thread's help, and the job still frees itself.
TEST(WorkerJob, GuardDropsHandlersOfAnEndedOwner)
{
    enum class End { OwnerDestroyed, SessionEnded, Abandoned };
    for (const End how : {End::OwnerDestroyed, End::SessionEnded, End::Abandoned}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto* owner = new QObject;
        SessionToken session;
        // syncResult and later start as true, so finding false proves that the job wrote them.
        std::atomic<bool> aboutToSync{false}, syncReturned{false}, syncResult{true}, later{true};
        std::atomic<int> callsRun{0};
        bool terminated = false;

        auto* job = new ProbeJob;
        QPointer<ProbeJob> alive(job);
        job->setFreeOnTerminate(true);
        // Bound to both the owner and the session, so the end of either one must be enough.
        job->bindTo(owner);
        job->bindTo(session);
        job->body = [&](ProbeJob& j) {
            aboutToSync = true;
            syncResult = j.Synchronize([&] { ++callsRun; });
            syncReturned = true;
            later = j.Synchronize([&] { ++callsRun; });
            j.Queue([&] { ++callsRun; });
        };
        job->onTerminate = [&] { terminated = true; };
        QObject::connect(job, &WorkerJob::finished, [&] { terminated = true; });
        job->start();

        // The job now waits in Synchronize; this thread serves no events meanwhile.
        ASSERT_TRUE(SpinUntil([&] { return aboutToSync.load(); }, 3000));
        // The flag is set just before the call, and this pause lets the job get into Synchronize.
        // The check after it holds however slow the job is, as nothing serves the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(syncReturned.load());
        switch (how) {
        case End::OwnerDestroyed:
            delete owner;
            owner = nullptr;
            break;
        case End::SessionEnded:
            session.end();
            break;
        case End::Abandoned:
            job->abandon();
            break;
        }
        // The session case isn't held to this: its release is checked only after qWaitFor below
        // has run the event loop.
        if (how != End::SessionEnded) {
            // Released without this thread running an event loop.
            EXPECT_TRUE(SpinUntil([&] { return syncReturned.load(); }, 3000));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
        EXPECT_TRUE(syncReturned.load());
        EXPECT_FALSE(syncResult.load());
        EXPECT_FALSE(later.load());
        EXPECT_EQ(callsRun.load(), 0);
        EXPECT_FALSE(terminated);
        // Null if the owner was destroyed above, and deleting null does nothing.
        delete owner;
    }
}

TEST(WorkerJob, StopRequestIsSeen)
{
    std::atomic<bool> sawStop{false};
    auto* job = new ProbeJob;
    QPointer<ProbeJob> alive(job);
    job->setFreeOnTerminate(true);
    job->body = [&](ProbeJob& j) {
        QElapsedTimer clock;
        clock.start();
        // Bounded, so a stop request that never arrives ends in a failed check on sawStop rather
        // than a hang.
        while (!j.stopRequested() && clock.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = j.stopRequested() && j.stopFlag().load();
    };
    bool stoppedInHandler = false;
    // Reads the job itself, so a self-freeing job must still exist while its end handler runs.
    job->onTerminate = [&] { stoppedInHandler = job->stopRequested(); };
    job->start();
    QTest::qWait(20);
    EXPECT_FALSE(job->isFinished());
    job->requestStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    EXPECT_TRUE(sawStop.load());
    EXPECT_TRUE(stoppedInHandler); // an end handler can tell a stopped job from a finished one
}

TEST(WorkerJob, UiThreadWaitingForAJobServesItsSynchronize)
{
    ProbeJob job;
    int ran = 0;
    job.body = [&](ProbeJob& j) {
        for (int i = 0; i < 3; ++i)
            j.Synchronize([&] { ++ran; });
    };
    job.start();
    // No event loop runs here: without wait() serving the calls this would deadlock.
    ASSERT_TRUE(job.wait(5000));
    // A plain int is enough: the increments run on this thread, inside wait(), while the job is
    // blocked in Synchronize.
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(job.isFinished());
    QSignalSpy finished(&job, &WorkerJob::finished);
    EXPECT_TRUE(finished.wait(3000));
}

TEST(WorkerJob, WaitGivesUpAfterItsBound)
{
    ProbeJob job;
    job.body = [](ProbeJob& j) {
        while (!j.stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    job.start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(job.wait(100));
    EXPECT_GE(clock.elapsed(), 90);
    // The body loops until it is told to stop, so without this the second wait would run out too
    // and the job would still be running when its locals go.
    job.requestStop();
    EXPECT_TRUE(job.wait(3000));
    QSignalSpy finished(&job, &WorkerJob::finished);
    EXPECT_TRUE(finished.wait(3000));
}

TEST(WorkerJob, ExceptionInExecuteStillEndsTheJob)
{
    auto* job = new ProbeJob;
    QPointer<ProbeJob> alive(job);
    job->setFreeOnTerminate(true);
    // An exception that leaves a thread's function ends the whole program, so it has to be caught
    // before that. The end handler and the self-deletion must follow as usual.
    job->body = [](ProbeJob&) { throw std::runtime_error("socket layer failed"); };
    bool terminated = false;
    job->onTerminate = [&] { terminated = true; };
    job->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    EXPECT_TRUE(terminated);
}

#ifdef WORKERJOB_EXIT_PROBE
// Jobs still running (one of them blocked in Synchronize on a UI thread that has left its event
// loop) when the application object goes away: the program ends cleanly, without a hang.
TEST(WorkerJob, RunningJobsAtProgramExit)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    probe.start(WORKERJOB_EXIT_PROBE, {});
    // A probe that hangs fails here after 15 seconds.
    ASSERT_TRUE(probe.waitForFinished(15000));
    const QByteArray out = probe.readAllStandardOutput();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitCode(), 0);
    // released:0 means the blocked Synchronize returned false. handlers=0 means that neither its
    // call nor any OnTerminate ran once the event loop had ended.
    EXPECT_EQ(out.trimmed(), "looping=stopped blocked=released:0 handlers=0");
    // The probe itself spends about 600 ms, 100 in its event loop and 500 asleep, which leaves
    // some 2.4 seconds for starting and for ending its jobs.
    EXPECT_LT(clock.elapsed(), 3000);
}
#endif
