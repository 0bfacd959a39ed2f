#pragma once
// Worker jobs: a job is created on the UI thread, given its fields (copies of every session
// value it reads, taken then), optionally bound to the window or session that started it, and
// started. Execute runs on the job's own thread; Synchronize runs a call on the UI thread while
// the job waits, Queue posts one without waiting; the end handler (OnTerminate, then finished)
// runs on the UI thread after Execute has returned, and a free-on-end job deletes itself after
// it.
//
// The guard: once a bound owner object is destroyed, a bound session token has ended, the
// owner called abandon(), or the program is shutting down, Synchronize returns false at once
// without running its call, queued calls are dropped and the end handler is skipped. So a
// job never touches a window that is gone, and it never blocks on a UI thread that will not
// serve it.
//
// Rules for owners: never delete a running job (its Execute still uses it); let it free
// itself, or delete it from its end handler or later. A UI thread that must wait for a job
// uses wait(), which serves the job's Synchronize calls meanwhile. Jobs still running when the
// application object is destroyed are told to stop and given a short grace period; their
// Synchronize calls return false from then on.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace platform {

// The lifetime of a session (a log-in, a connection), checked by jobs from any thread.
// Copies share one state: end() on any copy ends them all.
class SessionToken {
public:
    SessionToken();
    void end();
    bool ended() const;

private:
    std::shared_ptr<std::atomic<bool>> m_ended;
};

class WorkerJob : public QObject {
    Q_OBJECT
public:
    WorkerJob();
    ~WorkerJob() override;

    // Before start().
    void setFreeOnTerminate(bool free) { m_freeOnTerminate = free; }
    bool freeOnTerminate() const { return m_freeOnTerminate; }
    void bindTo(QObject* owner);
    void bindTo(const SessionToken& session);

    // UI thread, once.
    void start();

    // Any thread. Execute should look at stopRequested() between steps; downloads take
    // stopFlag() (HttpOptions::stop) and end early.
    void requestStop();
    bool stopRequested() const { return m_shared->stop.load(); }
    const std::atomic<bool>& stopFlag() const { return m_shared->stop; }

    // The owner gives the job up: stop requested, guard ended (see above).
    void abandon();
    // False once the guard has ended. Any thread.
    bool guardAlive() const;

    bool isStarted() const { return m_started; }
    // Execute has returned (the end handler may still be on its way).
    bool isFinished() const;

    // UI thread: waits at most ms for Execute to return, running this job's Synchronize calls
    // meanwhile. True when it has returned. The end handler still comes from the event loop.
    bool wait(int ms);

signals:
    // The end handler's signal, after OnTerminate; skipped once the guard has ended.
    void finished();

protected:
    virtual void Execute() = 0;
    virtual void OnTerminate() {}

    // From Execute: runs call on the UI thread and waits until it has run. False (call not
    // run) once the guard has ended.
    bool Synchronize(const std::function<void()>& call);
    // From Execute: runs call on the UI thread later, unless the guard has ended by then.
    // Queued calls run before the end handler.
    void Queue(std::function<void()> call);

private:
    struct Request {
        std::function<void()> call;
        bool done = false;
        bool ran = false;
    };
    // What the job's thread and the UI thread share.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<Request>> pending; // Synchronize calls not yet served
        std::atomic<bool> stop{false};
        std::atomic<bool> guardEnded{false};
        bool finished = false; // Execute has returned (under mutex)
    };

    void runOnThread();
    void onExecuteReturned();
    void serveRequests();
    void endGuard();
    static void shutDownAll();

    std::shared_ptr<Shared> m_shared;
    std::vector<SessionToken> m_sessions;
    QThread* m_thread = nullptr;
    bool m_freeOnTerminate = false;
    bool m_started = false;
};

} // namespace platform
