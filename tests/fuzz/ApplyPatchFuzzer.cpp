// The patch applier on any bytes. The first byte chooses how the rest is taken: as the patch itself, or
// (odd) as the five streams of a copy-and-add difference, split at each "|~", which are then packed as
// BinaryPatch packs them, so that the records and runs are reached past zstd's checks. The next two
// bytes are the size the manifest would give.
#include <zstd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BinaryPatch.h"

namespace {

std::string Frame(std::string_view content) {
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 1);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

std::string Difference(std::string_view streams) {
    std::string patch = "vqdiff1\n";
    for (int i = 0; i < 5; ++i) {
        const std::size_t split = i < 4 ? streams.find("|~") : std::string_view::npos;
        patch += Frame(streams.substr(0, split));
        streams.remove_prefix(split == std::string_view::npos ? streams.size() : split + 2);
    }
    return patch;
}

const std::string& Source() {
    static const std::string source = [] {
        std::string s;
        for (int i = 0; i < 4096; ++i) s.push_back(static_cast<char>(i % 7 == 0 ? i : i * 31 >> 3));
        return s;
    }();
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::uint64_t targetSize = data[1] | (std::uint64_t{data[2]} << 8);
    const std::string patch = (data[0] & 1) ? Difference(rest) : std::string(rest);
    std::string error;
    const auto made = updater::ApplyPatch(Source(), patch, targetSize, &error);
    // What is made has the size asked for; what is refused says why.
    if (made ? made->size() != targetSize : error.empty()) std::abort();
    return 0;
}
