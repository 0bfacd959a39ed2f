/*
 * Runs one search at a time on a worker thread that sleeps between jobs. The caller leaves a job
 * under mutex_ and signals wake_; run copies it, searches without the lock, then clears busy_ and
 * signals idle_.
 */
#include "chessthread.h"

namespace chess {

TChessThread::TChessThread(QObject* parent)
    : QThread(parent), engine_(std::make_unique<SearchEngine>())
{
}

TChessThread::~TChessThread()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_ = false;
        engine_->RequestStop();
        wake_.notify_all();
    }
    // This wait is outside the lock, because run needs mutex_ to clear busy_ and to see quit_.
    wait();
}

void TChessThread::BeginSearch(const BoardState& state, int depth, quint64 ticket, QThread::Priority priority)
{
    if (!isRunning())
        start();
    std::unique_lock lock(mutex_);
    // A search still winding down after its answer ends before it reads the stop flag again.
    idle_.wait(lock, [this] { return !busy_; });
    job_ = state;
    depth_ = depth;
    ticket_ = ticket;
    priority_ = priority;
    // Cleared only once no search is running, or a stopped one could miss its request and go on.
    engine_->ClearStop();
    pending_ = true;
    wake_.notify_one();
}

void TChessThread::StopAndWait()
{
    std::unique_lock lock(mutex_);
    pending_ = false;
    engine_->RequestStop();
    idle_.wait(lock, [this] { return !busy_; });
}

bool TChessThread::Busy() const
{
    std::lock_guard lock(mutex_);
    return busy_ || pending_;
}

void TChessThread::run()
{
    for (;;) {
        BoardState job;
        int depth;
        quint64 ticket;
        QThread::Priority priority;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_)
                return;
            pending_ = false;
            busy_ = true;
            job = job_;
            depth = depth_;
            ticket = ticket_;
            priority = priority_;
        }
        setPriority(priority);
        engine_->LoadBoard(job);
        const bool finished = engine_->SearchRoot(depth);
        SearchEngine::Move best;
        const bool hasMove = finished && engine_->BestMove(best);
        // Emitted while busy_ is still set, so no new answer is sent once StopAndWait has
        // returned. Adding 1 turns squares 0 to 63 into 1 to 64, which leaves 0 free for no move.
        if (finished)
            emit SearchDone(ticket, hasMove ? best.from + 1 : 0, hasMove ? best.to + 1 : 0);
        std::lock_guard lock(mutex_);
        busy_ = false;
        idle_.notify_all();
    }
}

} // namespace chess
