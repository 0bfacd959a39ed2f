#pragma once
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace testsupport {

// Serves the event loop in short turns until done() holds; false when ms pass first. The turns
// are short so that a stream between two ends in this process keeps flowing.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace testsupport
