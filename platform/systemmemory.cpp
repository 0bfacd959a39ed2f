/*
 * Reports physical memory from an installed source or, without one, as page count times page size.
 */
#include "systemmemory.h"

#include <unistd.h>

namespace platform {

namespace {
MemorySource& source()
{
    static MemorySource s;
    return s;
}
} // namespace

quint64 TotalPhysicalMemory()
{
    if (source())
        return source()();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened first, so the product is 64-bit: 4194304 pages of 4096 bytes give
    // 17179869184.
    return static_cast<quint64>(pages) * static_cast<quint64>(pageSize);
}

MemorySource SetMemorySource(MemorySource s)
{
    MemorySource previous = std::move(source());
    source() = std::move(s);
    return previous;
}

} // namespace platform
