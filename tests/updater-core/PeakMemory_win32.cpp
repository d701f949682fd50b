/*
 * Returns the larger of the peak working set and the peak pagefile usage, or 0 when the query
 * fails.
 */
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <algorithm>

#include "PeakMemory.h"

std::uint64_t PeakMemoryOfThisProcess() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return std::max<std::uint64_t>(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
}
