#include "BinaryPatch.h"

#include <zstd.h>

#include "CopyAddDiff.h"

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

// A patch that starts with this holds a copy-and-add difference (CopyAddDiff.h) as five zstd frames, each
// a stream of like values, which compress far better apart than mixed: the records (three numbers each),
// the lengths of the runs of zero differences, the lengths of the runs of other differences, those other
// differences, and the new bytes. Numbers are variable-length (7 bits a byte, low first; steps zigzag).
// Any other patch is the new file compressed with the old one as its prefix.
constexpr std::string_view kDifferenceMark = "vqdiff1\n";
constexpr int kDifferenceStreams = 5;

// `data` in one zstd frame with its size and checksum, with `prefix` (may be empty) as what it may refer to.
std::optional<std::string> Compress(std::string_view data, std::string_view prefix) {
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!context) return std::nullopt;
    ZSTD_CCtx* c = context.get();
    const int windowLog = WindowLogFor(std::max(prefix.size(), data.size()) + 1);
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)) ||
        (!prefix.empty() && ZSTD_isError(ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size()))))
        return std::nullopt;
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
    if (ZSTD_isError(size)) return std::nullopt;
    out.resize(size);
    return out;
}

// What one zstd frame holds, which must announce its size and at most `limit` bytes; `prefix` as above.
std::optional<std::string> Decompress(std::string_view frame, std::string_view prefix, std::uint64_t limit,
                                      std::string* error) {
    const auto fail = [error](const std::string& why) {
        *error = why;
        return std::nullopt;
    };
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size())
        return fail("the patch is not one whole zstd frame");
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size > limit)
        return fail("the patch makes a file of another size");
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return fail("no memory for the decoder");
    ZSTD_DCtx* d = context.get();
    const int windowLog = WindowLogFor(std::max<std::uint64_t>(prefix.size(), size) + 1);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, windowLog)) ||
        (!prefix.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(d, prefix.data(), prefix.size()))))
        return fail("the decoder cannot take the source");
    std::string out(static_cast<std::size_t>(size), '\0');
    const std::size_t made = ZSTD_decompressDCtx(d, out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(made)) return fail(std::string("zstd: ") + ZSTD_getErrorName(made));
    if (made != size) return fail("the patch made a file of another size");
    return out;
}

// What a difference's streams may hold together, unpacked, for a file of `targetSize` bytes. A run or
// record costs at most as many bytes as it covers, plus one; a difference that needs more would cost more
// than compressing the file, and is never made nor taken.
std::uint64_t DifferenceLimit(std::uint64_t targetSize) { return 64 + 3 * targetSize; }

void PutNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint64_t Zigzag(std::int64_t value) {
    return value < 0 ? ((~static_cast<std::uint64_t>(value)) << 1) | 1
                     : static_cast<std::uint64_t>(value) << 1;
}

std::int64_t Unzigzag(std::uint64_t value) {
    return (value & 1) ? static_cast<std::int64_t>(~(value >> 1)) : static_cast<std::int64_t>(value >> 1);
}

// Reads variable-length numbers off the front of a stream.
class NumberReader {
public:
    explicit NumberReader(std::string_view in) : in_(in) {}
    bool done() const { return at_ == in_.size(); }
    std::optional<std::uint64_t> next() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && at_ < in_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(in_[at_++]);
            if (shift == 63 && byte > 1) return std::nullopt;
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) return value;
        }
        return std::nullopt;
    }

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

std::optional<std::string> PackDifference(const CopyAddDiff& diff) {
    std::string streams[kDifferenceStreams];
    for (const DiffRecord& r : diff.records) {
        PutNumber(streams[0], static_cast<std::uint64_t>(r.add));
        PutNumber(streams[0], static_cast<std::uint64_t>(r.fresh));
        PutNumber(streams[0], Zigzag(r.seek));
    }
    const std::string& d = diff.differences;
    for (std::size_t i = 0; i < d.size();) {
        std::size_t j = i;
        while (j < d.size() && d[j] == 0) ++j;
        std::size_t k = j;
        while (k < d.size() && d[k] != 0) ++k;
        PutNumber(streams[1], j - i);
        PutNumber(streams[2], k - j);
        streams[3].append(d, j, k - j);
        i = k;
    }
    streams[4] = diff.fresh;
    std::string patch(kDifferenceMark);
    for (const std::string& stream : streams) {
        const auto packed = Compress(stream, {});
        if (!packed) return std::nullopt;
        patch += *packed;
    }
    return patch;
}

std::optional<CopyAddDiff> UnpackDifference(std::string_view packed, std::uint64_t targetSize,
                                            std::string* error) {
    const auto fail = [error](const char* why) {
        *error = why;
        return std::nullopt;
    };
    // Every frame's announced size is checked before any is unpacked.
    std::string_view frames[kDifferenceStreams];
    std::uint64_t total = 0;
    for (std::string_view& frame : frames) {
        const std::size_t size = ZSTD_findFrameCompressedSize(packed.data(), packed.size());
        if (ZSTD_isError(size)) return fail("the patch is cut or not zstd frames");
        frame = packed.substr(0, size);
        packed.remove_prefix(size);
        const unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
        if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR)
            return fail("the patch is corrupt");
        total += content;
        if (total > DifferenceLimit(targetSize)) return fail("the patch makes a file of another size");
    }
    if (!packed.empty()) return fail("the patch has more than its difference");
    std::string streams[kDifferenceStreams];
    for (int i = 0; i < kDifferenceStreams; ++i) {
        auto stream = Decompress(frames[i], {}, DifferenceLimit(targetSize), error);
        if (!stream) return std::nullopt;
        streams[i] = std::move(*stream);
    }
    CopyAddDiff diff;
    for (NumberReader records(streams[0]); !records.done();) {
        const auto add = records.next(), fresh = records.next(), seek = records.next();
        if (!add || !fresh || !seek || *add > targetSize || *fresh > targetSize)
            return fail("the patch's records are corrupt");
        diff.records.push_back(
            {static_cast<std::int64_t>(*add), static_cast<std::int64_t>(*fresh), Unzigzag(*seek)});
    }
    NumberReader zeros(streams[1]), others(streams[2]);
    std::size_t taken = 0;
    while (!zeros.done() || !others.done()) {
        const auto zero = zeros.next(), other = others.next();
        if (!zero || !other || *zero > targetSize - diff.differences.size() ||
            *other > targetSize - diff.differences.size() - *zero || *other > streams[3].size() - taken)
            return fail("the patch's differences are corrupt");
        diff.differences.append(static_cast<std::size_t>(*zero), '\0');
        diff.differences.append(streams[3], taken, static_cast<std::size_t>(*other));
        taken += static_cast<std::size_t>(*other);
    }
    if (taken != streams[3].size()) return fail("the patch's differences are corrupt");
    diff.fresh = std::move(streams[4]);
    return diff;
}

}  // namespace

std::optional<std::string> MakePatch(std::string_view source, std::string_view target) {
    if (source.size() > kMaxPatchedFileSize || target.size() > kMaxPatchedFileSize) return std::nullopt;
    std::optional<std::string> patch = Compress(target, source);
    if (!patch) return std::nullopt;
    // Programs whose code moved are often cheaper as a difference: the smaller of the two is kept.
    if (const auto difference = MakeCopyAddDiff(source, target)) {
        if (auto packed = PackDifference(*difference); packed && packed->size() < patch->size()) {
            // Taken only once it is seen to make the file, as a member's updater will apply it.
            std::string error;
            if (ApplyPatch(source, *packed, target.size(), &error) == target) patch = std::move(packed);
        }
    }
    return patch;
}

std::optional<std::string> ApplyPatch(std::string_view source, std::string_view patch,
                                      std::uint64_t targetSize, std::string* error) {
    if (source.size() > kMaxPatchedFileSize || targetSize > kMaxPatchedFileSize) {
        *error = "the file is too large to be patched";
        return std::nullopt;
    }
    if (patch.substr(0, kDifferenceMark.size()) == kDifferenceMark) {
        const auto difference = UnpackDifference(patch.substr(kDifferenceMark.size()), targetSize, error);
        if (!difference) return std::nullopt;
        return ApplyCopyAddDiff(source, *difference, targetSize, error);
    }
    // One frame that announces exactly the size expected: the output is never larger than that.
    auto target = Decompress(patch, source, targetSize, error);
    if (target && target->size() != targetSize) {
        *error = "the patch makes a file of another size";
        return std::nullopt;
    }
    return target;
}

}  // namespace updater
