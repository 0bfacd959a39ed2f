/*
 * Joins the unfinished tail of one feed to the start of the next and cuts at each LF. Overflow is
 * sticky: later feeds return false at once until reset clears the flag.
 */
#include "linesplitter.h"

#include <cstring>
#include <utility>

namespace platform {

LineSplitter::LineSplitter(qsizetype bufferSize) : m_bufferSize(bufferSize < 1 ? 1 : bufferSize) {}

void LineSplitter::reset()
{
    m_pending.clear();
    m_overflowed = false;
}

bool LineSplitter::feed(const char* data, qsizetype size, QList<QByteArray>& lines)
{
    if (m_overflowed)
        return false;
    qsizetype pos = 0;
    while (pos < size) {
        const void* hit = std::memchr(data + pos, '\n', static_cast<size_t>(size - pos));
        if (!hit) {
            // No end yet: even a bare LF after these bytes would not fit, so stop now rather
            // than buffering an endless line.
            if (m_pending.size() + (size - pos) + 1 > m_bufferSize) {
                m_overflowed = true;
                m_pending.clear();
                return false;
            }
            m_pending.append(data + pos, size - pos);
            return true;
        }
        const qsizetype lf = static_cast<const char*>(hit) - data;
        // The sum counts the LF too: with a buffer of 4096, a line may hold 4095 bytes before it,
        // a closing CR included.
        if (m_pending.size() + (lf - pos) + 1 > m_bufferSize) {
            m_overflowed = true;
            m_pending.clear();
            return false;
        }
        m_pending.append(data + pos, lf - pos);
        // Tested on the joined bytes, so a CR that ended one feed is still dropped when the LF
        // opens the next.
        if (m_pending.endsWith('\r'))
            m_pending.chop(1);
        lines.append(std::move(m_pending));
        m_pending.clear();
        pos = lf + 1;
    }
    return true;
}

} // namespace platform
