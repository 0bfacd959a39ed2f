#include "workslices.h"

#include "clock.h"

#include <QPointer>

namespace platform {

WorkSlices::WorkSlices(std::function<bool()> step, QObject* parent) : QObject(parent), m_step(std::move(step)) {}

void WorkSlices::run()
{
    // A slice further up the stack goes on once its nested loop returns; one already queued
    // takes what came meanwhile in its turn, so a turn of the event loop sees one slice.
    if (m_running || m_queued)
        return;
    m_running = true;
    ++m_slices;
    QPointer<WorkSlices> self(this);
    const qint64 end = TickCount() + WorkSliceMs;
    bool more = true;
    do {
        more = m_step();
        if (!self)
            return;
    } while (more && TickCount() < end);
    m_running = false;
    if (more)
        runLater();
}

void WorkSlices::runLater()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            run();
        },
        Qt::QueuedConnection);
}

} // namespace platform
