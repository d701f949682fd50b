// The release's file index reader on any bytes: what it takes, written out again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ReleaseFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = updater::ParseReleaseFiles({reinterpret_cast<const char*>(data), size});
    if (!parsed.manifest) {
        if (parsed.error.empty()) std::abort();
        return 0;
    }
    const std::string text = updater::FormatReleaseFiles(*parsed.manifest);
    const auto again = updater::ParseReleaseFiles(text);
    if (!again.manifest || updater::FormatReleaseFiles(*again.manifest) != text) std::abort();
    return 0;
}
