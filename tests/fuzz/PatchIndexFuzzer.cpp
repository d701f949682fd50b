// The patch index's reader on any bytes: what it takes, written out again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PatchIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto index = updater::ParsePatchIndex({reinterpret_cast<const char*>(data), size}, &error);
    if (!index) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string text = updater::FormatPatchIndex(*index);
    const auto again = updater::ParsePatchIndex(text, &error);
    if (!again || updater::FormatPatchIndex(*again) != text) std::abort();
    return 0;
}
