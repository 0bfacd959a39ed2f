/*
 * Runs each job's Execute on a thread of its own and carries calls back to the UI thread.
 * Synchronize puts a request in the shared queue and sleeps; the UI thread takes it out in
 * serveRequests, reached from the event loop or from wait(), and wakes the sleeper through one
 * condition variable. When Execute returns, a queued onExecuteReturned joins the thread and runs
 * the end handler. Ending the guard empties the queue, so a sleeping job gets free without the UI
 * thread's help. A registry of started jobs lets the application's end stop those still running.
 */
#include "workerjob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QtDebug>

#include <chrono>
#include <exception>
#include <set>

namespace platform {

namespace {

// How long the application's end waits for jobs still running, all together.
constexpr int kShutdownGraceMs = 3000;

struct Registry {
    std::mutex mutex;
    std::set<WorkerJob*> jobs; // started and not yet destroyed
    bool routineAdded = false;
};

// Never destroyed: a job's thread may still run while the program's statics go away.
Registry& TheRegistry()
{
    static auto* registry = new Registry;
    return *registry;
}

// Set once and not cleared; from then on guardAlive() is false for every job.
std::atomic<bool> g_shuttingDown{false};

// Erasing a job that is not in the set does nothing, so a job never started, or already taken out
// when it ended, may come here too.
void Unregister(WorkerJob* job)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.jobs.erase(job);
}

// An exception leaving a thread's function would end the program, and one thrown through Qt's
// event loop is not supported, so both kinds of call are stopped and logged here.
void RunGuarded(const std::function<void()>& call, const char* what)
{
    try {
        call();
    } catch (const std::exception& e) {
        qWarning("worker job: %s failed: %s", what, e.what());
    } catch (...) {
        qWarning("worker job: %s failed", what);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SessionToken

SessionToken::SessionToken() : m_ended(std::make_shared<std::atomic<bool>>(false)) {}

void SessionToken::end()
{
    m_ended->store(true);
}

bool SessionToken::ended() const
{
    return m_ended->load();
}

// ---------------------------------------------------------------------------------------------
// WorkerJob

WorkerJob::WorkerJob() : m_shared(std::make_shared<Shared>()) {}

WorkerJob::~WorkerJob()
{
    if (m_thread) {
        if (m_thread->isRunning()) {
            // Against the rules, but better than a crash: the job must not outlive itself.
            qWarning("worker job: %s deleted while running; waiting for it", metaObject()->className());
            // The guard must end before the wait: the thread may be asleep in Synchronize, needing
            // this very thread to serve it, and the two would wait for each other.
            requestStop();
            endGuard();
            m_thread->wait();
        }
        delete m_thread;
    }
    Unregister(this);
}

void WorkerJob::bindTo(QObject* owner)
{
    if (!owner)
        return;
    // The direct connection ends the guard while the owner is still being destroyed. A queued one
    // would leave a gap in which calls could reach a dead owner.
    connect(owner, &QObject::destroyed, this, [this] { endGuard(); }, Qt::DirectConnection);
}

void WorkerJob::bindTo(const SessionToken& session)
{
    // The copy shares its state with the caller's token. The vector is read from the job's thread
    // without a lock, so it must not grow after start().
    m_sessions.push_back(session);
}

void WorkerJob::start()
{
    if (m_started)
        return;
    m_started = true;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Registered before the thread starts, so even a job that ends at once is entered before
        // it is taken out.
        registry.jobs.insert(this);
        if (!registry.routineAdded && QCoreApplication::instance()) {
            registry.routineAdded = true;
            qAddPostRoutine(&WorkerJob::shutDownAll);
        }
    }
    m_thread = QThread::create([this] { runOnThread(); });
    // Qt gives the system thread this name as it starts, so it has to be set before start().
    m_thread->setObjectName(QString::fromLatin1(metaObject()->className()));
    m_thread->start();
}

void WorkerJob::requestStop()
{
    m_shared->stop.store(true);
}

void WorkerJob::abandon()
{
    requestStop();
    endGuard();
}

bool WorkerJob::guardAlive() const
{
    if (g_shuttingDown.load() || m_shared->guardEnded.load())
        return false;
    for (const SessionToken& session : m_sessions) {
        if (session.ended())
            return false;
    }
    return true;
}

bool WorkerJob::isFinished() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->finished;
}

void WorkerJob::endGuard()
{
    m_shared->guardEnded.store(true);
    {
        // Every waiting Synchronize returns now, its call not run.
        std::lock_guard lock(m_shared->mutex);
        // Marks the requests done but leaves ran false, which is what makes their Synchronize
        // return false. A request already taken out by serveRequests is not touched and is
        // completed there.
        for (const auto& request : m_shared->pending)
            request->done = true;
        m_shared->pending.clear();
    }
    m_shared->changed.notify_all();
}

void WorkerJob::runOnThread()
{
    // Even an Execute that throws counts as finished, so wait() and the end handler work as usual.
    RunGuarded([this] { Execute(); }, "Execute");
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->finished = true;
    }
    m_shared->changed.notify_all();
    if (!g_shuttingDown.load())
        QMetaObject::invokeMethod(this, &WorkerJob::onExecuteReturned, Qt::QueuedConnection);
}

void WorkerJob::onExecuteReturned()
{
    m_thread->wait(); // its function has returned; the thread ends within moments
    serveRequests();
    // The shutdown no longer needs to know this job, whose thread has ended, though the object may
    // live on.
    Unregister(this);
    // OnTerminate or a slot of finished() may delete the job; self turns null then, and no member
    // may be read after that.
    QPointer<WorkerJob> self(this);
    if (guardAlive()) {
        RunGuarded([this] { OnTerminate(); }, "OnTerminate");
        if (!self)
            return;
        emit finished();
        if (!self)
            return;
    }
    // Done even when the guard has ended and the end handler was skipped, or the job would leak.
    // It is deferred because this method is still running on the object.
    if (m_freeOnTerminate)
        deleteLater();
}

bool WorkerJob::Synchronize(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread()) {
        // Already on the UI thread: nothing to wait for.
        if (!guardAlive())
            return false;
        // A call that throws is logged and still counts as run, so true does not mean it
        // succeeded.
        RunGuarded(call, "Synchronize");
        return true;
    }
    if (!guardAlive())
        return false;
    auto request = std::make_shared<Request>();
    request->call = call;
    {
        std::lock_guard lock(m_shared->mutex);
        // Checked again under the mutex because endGuard sets the flag before taking it. Either
        // the request is queued first and endGuard clears it, or the flag is seen here; otherwise
        // a request could slip in afterwards and wait forever.
        if (m_shared->guardEnded.load())
            return false;
        m_shared->pending.push_back(request);
    }
    m_shared->changed.notify_all(); // a UI thread inside wait() serves it from there
    QMetaObject::invokeMethod(this, &WorkerJob::serveRequests, Qt::QueuedConnection);
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return request->done; });
    return request->ran;
}

void WorkerJob::Queue(std::function<void()> call)
{
    if (!guardAlive())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            // The guard may end between posting and running, so it is asked a second time here, on
            // the UI thread.
            if (guardAlive())
                RunGuarded(call, "Queue");
        },
        Qt::QueuedConnection);
}

void WorkerJob::serveRequests()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard lock(m_shared->mutex);
            // Often empty on arrival: wait() or an earlier round may have served the request whose
            // queued event comes now.
            if (m_shared->pending.empty())
                return;
            request = m_shared->pending.front();
            m_shared->pending.pop_front();
        }
        bool ran = false;
        // The mutex is free while the call runs, as the call may itself use isFinished() or
        // wait(), which lock it.
        if (guardAlive()) {
            RunGuarded(request->call, "Synchronize");
            ran = true;
        }
        {
            std::lock_guard lock(m_shared->mutex);
            request->done = true;
            request->ran = ran;
        }
        m_shared->changed.notify_all();
    }
}

bool WorkerJob::wait(int ms)
{
    if (!m_started)
        return false;
    // One deadline covers all rounds. With ms 100 and a request arriving after 40, the call is
    // served and the next sleep lasts at most the 60 left, less the call's own time. A slow call
    // can therefore overrun ms.
    const QDeadlineTimer deadline(ms);
    for (;;) {
        serveRequests();
        std::unique_lock lock(m_shared->mutex);
        if (m_shared->finished)
            return true;
        if (deadline.hasExpired())
            return false;
        // Waking for pending requests matters as much as for the end: without it the job would
        // sleep in Synchronize and this thread here until time ran out.
        m_shared->changed.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                                   [&] { return m_shared->finished || !m_shared->pending.empty(); });
    }
}

void WorkerJob::shutDownAll()
{
    // Runs while the application object is destroyed, on its thread.
    g_shuttingDown.store(true);
    Registry& registry = TheRegistry();
    std::vector<WorkerJob*> jobs;
    {
        std::lock_guard lock(registry.mutex);
        // Works on a copy, so the registry's mutex is not held during the long waits below.
        jobs.assign(registry.jobs.begin(), registry.jobs.end());
        registry.routineAdded = false;
    }
    // All jobs are told to stop before any is waited for, so they wind down side by side.
    for (WorkerJob* job : jobs)
        job->abandon();
    const QDeadlineTimer deadline(kShutdownGraceMs);
    // The deadline is shared: if the first job takes 2000 ms, the rest have 1000 ms between them.
    for (WorkerJob* job : jobs) {
        if (job->m_thread && !job->m_thread->wait(deadline))
            qWarning("worker job: %s still running at exit", job->metaObject()->className());
    }
}

} // namespace platform
