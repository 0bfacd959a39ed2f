#include "clock.h"

#include <QElapsedTimer>

namespace platform {

namespace {
ClockSource& source()
{
    static ClockSource s;
    return s;
}
} // namespace

QDateTime Now()
{
    if (source().now)
        return source().now();
    return QDateTime::currentDateTime();
}

qint64 TickCount()
{
    if (source().tickCount)
        return source().tickCount();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Start well above zero, so "ticks minus an interval" never goes negative.
    return timer.elapsed() + 1000000;
}

ClockSource SetClockSource(ClockSource s)
{
    ClockSource previous = source();
    source() = std::move(s);
    return previous;
}

} // namespace platform
