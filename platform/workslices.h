#pragma once
// Bursts of queued work (the lines of a flooding peer or server) done in slices. Every source
// of such work on a thread shares one budget of WorkSliceMs per turn of the event loop: what
// does not fit waits for later turns, so that the window keeps answering however many peers
// flood at once, and a burst of cheap pieces still goes through at full speed. Waiting sources
// take turns, a piece each, so one flooder cannot keep another source's few pieces waiting
// behind its many. The time is read through the clock seam (TickCount), so a test can say
// what each piece costs.
#include <QObject>

#include <functional>

namespace platform {

inline constexpr qint64 WorkSliceMs = 50;

class WorkSlices : public QObject {
    Q_OBJECT
public:
    // step does one piece of the work and says whether more is left. It may end the owner, and
    // with it this object.
    WorkSlices(std::function<bool()> step, QObject* parent);
    ~WorkSlices() override;

    // Works now, as long as this turn's budget lasts; what is left goes on in later turns of
    // the event loop. Nothing happens now while a slice is under way or queued.
    void run();
    // The same from the event loop: once, however often asked before it runs.
    void runLater();
    // A slice is under way (a step runs a nested event loop further up the stack).
    bool running() const { return m_running; }
    // More work is waiting for a later turn.
    bool queued() const { return m_queued; }
    // Turns of the event loop in which this source has worked so far.
    qint64 slices() const { return m_slices; }

private:
    friend struct WorkTurns;
    enum class Outcome { Done, More, Gone };
    // Steps while the turn's budget lasts (only one when single); Gone when a step ended us.
    Outcome work(bool single);
    void enqueue();

    std::function<bool()> m_step;
    bool m_running = false;
    bool m_queued = false;
    qint64 m_slices = 0;
    quint64 m_lastTurn = 0;
};

} // namespace platform
