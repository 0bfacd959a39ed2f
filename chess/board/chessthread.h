#pragma once
// The engine's own thread. It searches a copy of the board taken when the search starts, so
// it never reads the board while the user-interface thread changes it, and hands its move back
// through a queued signal.
#include "engine.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace chess {

class TChessThread : public QThread {
    Q_OBJECT
public:
    explicit TChessThread(QObject* parent = nullptr);
    ~TChessThread() override;

    // Searches the position to that depth; the answer arrives with SearchDone and the ticket.
    void BeginSearch(const BoardState& state, int depth, quint64 ticket, QThread::Priority priority);
    // Stops a running search and returns once the thread is idle; a stopped search answers
    // nothing, and a search not yet begun is dropped.
    void StopAndWait();
    bool Busy() const;

signals:
    // Squares 1..64 of the best move; 0 and 0 when the side to move has no legal move.
    void SearchDone(quint64 ticket, int from, int to);

protected:
    void run() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool pending_ = false;
    bool busy_ = false;
    bool quit_ = false;
    BoardState job_;
    int depth_ = 1;
    quint64 ticket_ = 0;
    QThread::Priority priority_ = QThread::NormalPriority;
    std::unique_ptr<SearchEngine> engine_;
};

} // namespace chess
