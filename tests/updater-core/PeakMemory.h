#pragma once
#include <cstdint>

// The most memory the calling process has held at once so far, in bytes (its peak resident set; on Windows
// the larger of its peak working set and its peak private commit). One implementation per system.
std::uint64_t PeakMemoryOfThisProcess();
