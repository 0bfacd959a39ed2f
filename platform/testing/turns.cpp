/*
 * Drives time and event-loop turns for tests: a clock that advances at every look, and a counter
 * that queues itself again.
 */
#include "turns.h"

namespace platform {

// From 1000 with 10 ms per look, the looks give 1010, 1020.
SteppingClock::SteppingClock(qint64 msPerLook)
    : m_ticks(TickCount())
    , m_previous(SetClockSource({{}, [this, msPerLook] { return m_ticks += msPerLook; }}))
{
}

SteppingClock::~SteppingClock()
{
    SetClockSource(std::move(m_previous));
}

TurnCounter::TurnCounter(std::function<void()> each) : m_each(std::move(each))
{
    post();
}

// Queued, so each call waits for the event loop; a direct call would recurse.
void TurnCounter::post()
{
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            if (m_stopped)
                return;
            ++m_turns;
            if (m_each)
                m_each();
            post();
        },
        Qt::QueuedConnection);
}

} // namespace platform
