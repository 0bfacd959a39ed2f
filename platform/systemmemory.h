#pragma once
// The machine's memory as the system reports it.
#include <QtGlobal>

#include <functional>

namespace platform {

// Total physical memory in bytes; 0 when the system does not say.
quint64 TotalPhysicalMemory();

// The seam: while installed, TotalPhysicalMemory answers from it.
using MemorySource = std::function<quint64()>;
MemorySource SetMemorySource(MemorySource source);

} // namespace platform
