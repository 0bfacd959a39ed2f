#pragma once
// One seam for the time, so tests can move it.
#include <QDateTime>
#include <functional>

namespace platform {

// The current local date and time.
QDateTime Now();
// Milliseconds since an arbitrary start, monotonic.
qint64 TickCount();

// The seam (testing/recorders.h FakeClock): while installed these give the time instead.
struct ClockSource {
    std::function<QDateTime()> now;
    std::function<qint64()> tickCount;
};
// Returns the previous source; an empty source means the real clock.
ClockSource SetClockSource(ClockSource source);

} // namespace platform
