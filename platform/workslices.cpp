#include "workslices.h"

#include "clock.h"

#include <QPointer>

#include <algorithm>
#include <deque>

namespace platform {

// The budget of one thread's turn of the event loop, and the sources waiting for a turn.
// A turn opens with the first piece of work and closes when its posted turn-over comes
// round, which is after the event loop has taken whatever else was waiting; the turn-over
// then opens the next turn for the sources that wait, if any.
struct WorkTurns {
    std::deque<WorkSlices*> waiting; // taken in order, a piece each, and put back at the end
    quint64 serial = 0;              // the turn open now, or the last one
    bool open = false;
    qint64 spent = 0;                // of the open turn's budget
    bool turnOverPosted = false;

    static WorkTurns& here()
    {
        thread_local WorkTurns turns;
        return turns;
    }

    bool budgetLeft() const { return !open || spent < WorkSliceMs; }

    void openTurn()
    {
        open = true;
        spent = 0;
        ++serial;
        postTurnOver();
    }

    void postTurnOver()
    {
        if (turnOverPosted)
            return;
        turnOverPosted = true;
        // Lives as long as the thread's event loop may deliver to it.
        thread_local QObject* poster = new QObject;
        QMetaObject::invokeMethod(poster, [] { here().turnOver(); }, Qt::QueuedConnection);
    }

    void turnOver()
    {
        turnOverPosted = false;
        open = false;
        bool opened = false;
        quint64 turn = 0;
        // A source whose slice is under way further up the stack (a step in a nested event
        // loop) is passed over; it asks for the next turn when its slice ends.
        std::size_t passedOver = 0;
        while (passedOver < waiting.size() && (!opened || spent < WorkSliceMs)) {
            WorkSlices* source = waiting.front();
            waiting.pop_front();
            if (source->m_running) {
                waiting.push_back(source);
                ++passedOver;
                continue;
            }
            passedOver = 0;
            if (!opened) {
                openTurn();
                opened = true;
                turn = serial;
            }
            source->m_queued = false;
            if (source->work(true) == WorkSlices::Outcome::More)
                source->enqueue(); // at the end: the others' turn first
            // A step ran the event loop, and the next turn came round inside it.
            if (!open || serial != turn)
                return;
        }
    }
};

WorkSlices::WorkSlices(std::function<bool()> step, QObject* parent) : QObject(parent), m_step(std::move(step)) {}

WorkSlices::~WorkSlices()
{
    std::deque<WorkSlices*>& waiting = WorkTurns::here().waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}

void WorkSlices::run()
{
    // A slice further up the stack goes on once its nested loop returns; one already queued
    // takes what came meanwhile in its turn.
    if (m_running || m_queued)
        return;
    if (!WorkTurns::here().budgetLeft()) {
        enqueue();
        return;
    }
    if (work(false) == Outcome::More)
        enqueue();
}

void WorkSlices::runLater()
{
    enqueue();
}

void WorkSlices::enqueue()
{
    if (m_queued)
        return;
    m_queued = true;
    WorkTurns& turns = WorkTurns::here();
    turns.waiting.push_back(this);
    turns.postTurnOver();
}

WorkSlices::Outcome WorkSlices::work(bool single)
{
    WorkTurns& turns = WorkTurns::here();
    if (!turns.open)
        turns.openTurn();
    const quint64 turn = turns.serial;
    if (m_lastTurn != turn) {
        m_lastTurn = turn;
        ++m_slices;
    }
    m_running = true;
    QPointer<WorkSlices> self(this);
    qint64 mark = TickCount();
    bool more = true;
    while (true) {
        more = m_step();
        const bool sameTurn = turns.open && turns.serial == turn;
        if (sameTurn) {
            const qint64 now = TickCount();
            turns.spent += now - mark;
            mark = now;
        }
        if (!self)
            return Outcome::Gone;
        // When a step ran the event loop and another turn began in it, the rest waits for
        // a turn of its own.
        if (!more || single || !sameTurn || turns.spent >= WorkSliceMs)
            break;
    }
    m_running = false;
    if (m_queued)
        turns.postTurnOver(); // asked for meanwhile, and perhaps passed over
    return more ? Outcome::More : Outcome::Done;
}

} // namespace platform
