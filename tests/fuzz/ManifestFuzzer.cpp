// The manifest's reader on any bytes: what it takes, written out again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ReleaseManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = updater::ParseManifest({reinterpret_cast<const char*>(data), size});
    if (!parsed.manifest) {
        if (parsed.error.empty()) std::abort();
        return 0;
    }
    const std::string text = updater::FormatManifest(*parsed.manifest);
    const auto again = updater::ParseManifest(text);
    if (!again.manifest || updater::FormatManifest(*again.manifest) != text) std::abort();
    return 0;
}
