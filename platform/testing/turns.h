#pragma once
// For tests of work done in slices, a slice per turn of the event loop: a clock that makes each
// look cost a fixed time, and a counter of the turns.
#include "clock.h"

#include <QObject>

#include <functional>

namespace platform {

// While it lives the tick count moves on from where it was by msPerLook each time it is read,
// so a slice ends after WorkSliceMs / msPerLook pieces whatever they really cost.
class SteppingClock {
public:
    explicit SteppingClock(qint64 msPerLook);
    ~SteppingClock();
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

private:
    qint64 m_ticks;
    ClockSource m_previous;
};

// Counts the turns of the event loop with an event that posts itself again, and calls each,
// when given, in every turn. No event of it is left once it is stopped or gone.
class TurnCounter {
public:
    explicit TurnCounter(std::function<void()> each = {});
    TurnCounter(const TurnCounter&) = delete;
    TurnCounter& operator=(const TurnCounter&) = delete;

    int turns() const { return m_turns; }
    void stop() { m_stopped = true; }

private:
    void post();

    QObject m_context;
    std::function<void()> m_each;
    int m_turns = 0;
    bool m_stopped = false;
};

} // namespace platform
