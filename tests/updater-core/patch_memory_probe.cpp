// Applies a patch to a source of the given size, as the updater would, and writes the most memory this
// process held to a file, for the test of the memory a hostile patch may cost:
//   patch_memory_probe <patch file> <size> <peak file>
// The source is <size> bytes of noise, the file to make <size> bytes too. Exit code 0: the patch was
// refused with a reason, 1: it was applied, 3: refused without a reason, 2: bad arguments.
#include <cstdint>
#include <fstream>
#include <string>

#include "BinaryPatch.h"
#include "PeakMemory.h"
#include "TestFiles.h"

int main(int argc, char* argv[]) {
    if (argc != 4) return 2;
    const std::string patch = ReadAll(U8(argv[1]));
    const std::uint64_t size = std::stoull(argv[2]);
    std::string source(static_cast<std::size_t>(size), '\0');
    std::uint32_t noise = 1;
    for (char& c : source) {
        noise = noise * 1664525u + 1013904223u;
        c = static_cast<char>(noise >> 24);
    }
    std::string error;
    const bool applied = updater::ApplyPatch(source, patch, size, &error).has_value();
    std::ofstream(U8(argv[3]), std::ios::binary) << PeakMemoryOfThisProcess();
    return applied ? 1 : error.empty() ? 3 : 0;
}
