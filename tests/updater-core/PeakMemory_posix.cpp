/*
 * Reads the VmHWM line of /proc/self/status, given in kB, and returns 0 when the line or file is
 * absent.
 */
#include <fstream>
#include <string>

#include "PeakMemory.h"

std::uint64_t PeakMemoryOfThisProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  1234 kB"
    }
    return 0;
}
