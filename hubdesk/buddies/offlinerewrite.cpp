#include "offlinerewrite.h"

#include "contactfile.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace hubdesk {

OfflineRewrite::~OfflineRewrite()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
    }
    join();
}

void OfflineRewrite::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString OfflineRewrite::key(const QString& path)
{
    // The folder's spelling and the session's may differ in case (Carl.CNT, carl.cnt).
    return QDir::cleanPath(path).toCaseFolded();
}

void OfflineRewrite::writeOffline(const QString& path)
{
    // A file removed meanwhile is not made again.
    if (QFileInfo::exists(path))
        ContactFile(path).setOnline(false);
}

void OfflineRewrite::rewrite(const QStringList& paths)
{
    const qsizetype now = std::min<qsizetype>(paths.size(), InLine);
    for (qsizetype i = 0; i < now; ++i) {
        claim(paths[i]); // a queued copy from an earlier load is this write's
        writeOffline(paths[i]);
    }
    if (now == paths.size())
        return;
    std::unique_lock lock(m_shared->mutex);
    for (qsizetype i = now; i < paths.size(); ++i)
        if (!m_shared->queued.contains(key(paths[i]))) {
            m_shared->queued.insert(key(paths[i]));
            m_shared->queue.push_back(paths[i]);
        }
    if (m_shared->running || m_shared->stop)
        return;
    m_shared->running = true;
    lock.unlock();
    join(); // the thread of an earlier pass has ended or is ending
    m_thread = std::thread(run, m_shared);
}

void OfflineRewrite::run(std::shared_ptr<Shared> shared)
{
    for (;;) {
        std::unique_lock lock(shared->mutex);
        if (shared->stop || shared->queue.empty()) {
            shared->running = false;
            shared->idle.notify_all();
            return;
        }
        const QString path = shared->queue.front();
        shared->queue.pop_front();
        if (!shared->queued.remove(key(path)))
            continue; // claimed by the session
        // Written under the lock: a claim of this file waits until it is written, so the
        // session's own write of it comes after. The lock is let go between files.
        writeOffline(path);
        lock.unlock();
        std::this_thread::yield();
    }
}

void OfflineRewrite::claim(const QString& path)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->queued.remove(key(path));
}

bool OfflineRewrite::wait(int ms)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return !m_shared->running;
    }) && m_shared->queued.isEmpty();
}

int OfflineRewrite::pending() const
{
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->queued.size());
}

} // namespace hubdesk
