#include "BinaryPatch.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace updater {

namespace {

// The window must reach back over the whole source, as zstd's own patch-from mode sets it; 2^10 is the
// smallest window zstd has, and kMaxPatchedFileSize keeps it well below the largest.
int WindowLogFor(std::uint64_t size) {
    int log = 10;
    while ((std::uint64_t{1} << log) < size) ++log;
    return log;
}

constexpr int kLevel = 19;

}  // namespace

std::optional<std::string> MakePatch(std::string_view source, std::string_view target) {
    if (source.size() > kMaxPatchedFileSize || target.size() > kMaxPatchedFileSize) return std::nullopt;
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!context) return std::nullopt;
    ZSTD_CCtx* c = context.get();
    const int windowLog = WindowLogFor(std::max(source.size(), target.size()) + 1);
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(c, source.data(), source.size())))
        return std::nullopt;
    std::string patch(ZSTD_compressBound(target.size()), '\0');
    const std::size_t size = ZSTD_compress2(c, patch.data(), patch.size(), target.data(), target.size());
    if (ZSTD_isError(size)) return std::nullopt;
    patch.resize(size);
    return patch;
}

std::optional<std::string> ApplyPatch(std::string_view source, std::string_view patch,
                                      std::uint64_t targetSize, std::string* error) {
    const auto fail = [error](const std::string& why) {
        *error = why;
        return std::nullopt;
    };
    if (source.size() > kMaxPatchedFileSize || targetSize > kMaxPatchedFileSize)
        return fail("the file is too large to be patched");
    // One frame that announces exactly the size expected: the output is never larger than that.
    if (ZSTD_findFrameCompressedSize(patch.data(), patch.size()) != patch.size())
        return fail("the patch is not one whole zstd frame");
    if (ZSTD_getFrameContentSize(patch.data(), patch.size()) != targetSize)
        return fail("the patch makes a file of another size");
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return fail("no memory for the decoder");
    ZSTD_DCtx* d = context.get();
    const int windowLog = WindowLogFor(std::max<std::uint64_t>(source.size(), targetSize) + 1);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, windowLog)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(d, source.data(), source.size())))
        return fail("the decoder cannot take the source");
    std::string target(static_cast<std::size_t>(targetSize), '\0');
    const std::size_t made = ZSTD_decompressDCtx(d, target.data(), target.size(), patch.data(), patch.size());
    if (ZSTD_isError(made)) return fail(std::string("zstd: ") + ZSTD_getErrorName(made));
    if (made != targetSize) return fail("the patch made a file of another size");
    return target;
}

}  // namespace updater
