#pragma once
// Bursts of queued work (the lines of a flooding peer or server) done in slices: at most
// WorkSliceMs of it in one turn of the event loop, the rest in later turns, so that the window
// keeps answering however long the burst is, and a burst of cheap pieces still goes through
// at full speed. The time is read through the clock seam (TickCount), so a test can say what
// each piece costs.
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

    // Works now for one slice at most; what is left goes on in later turns of the event loop.
    // Nothing happens now while a slice is under way or queued.
    void run();
    // The same from the event loop: once, however often asked before it runs.
    void runLater();
    // A slice is under way (a step runs a nested event loop further up the stack).
    bool running() const { return m_running; }
    // More work is waiting for a later turn.
    bool queued() const { return m_queued; }
    // Slices run so far.
    qint64 slices() const { return m_slices; }

private:
    std::function<bool()> m_step;
    bool m_running = false;
    bool m_queued = false;
    qint64 m_slices = 0;
};

} // namespace platform
