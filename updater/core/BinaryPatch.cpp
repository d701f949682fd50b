#include "BinaryPatch.h"

#include <zstd.h>

#include "CopyAddDiff.h"

#include <algorithm>
#include <array>
#include <cstring>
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

using DecoderPtr = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

// Only today's zstd frames are decoded: a libzstd built with the legacy formats would take those too, and
// a skippable frame holds nothing a patch uses. The magic number is little-endian on the wire.
bool IsZstdFrame(std::string_view frame) {
    if (frame.size() < 4) return false;
    std::uint32_t magic = 0;
    for (int i = 3; i >= 0; --i) magic = (magic << 8) | static_cast<unsigned char>(frame[i]);
    return magic == ZSTD_MAGICNUMBER;
}

// The size one whole zstd frame of today's format at the front of `bytes` announces for its content, and
// the frame's length; nothing (and `error` set) when it is of another format, cut or announces no size.
std::optional<std::uint64_t> AnnouncedSize(std::string_view bytes, std::size_t* length, std::string* error) {
    // The magic number first: no other part of the frame is read before it is seen to be today's.
    const std::size_t size =
        IsZstdFrame(bytes) ? ZSTD_findFrameCompressedSize(bytes.data(), bytes.size()) : 0;
    if (size == 0 || ZSTD_isError(size)) {
        *error = "the patch is cut or not zstd frames";
        return std::nullopt;
    }
    const unsigned long long content = ZSTD_getFrameContentSize(bytes.data(), size);
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR) {
        *error = "the patch does not say what it makes";
        return std::nullopt;
    }
    *length = size;
    return content;
}

// Decodes `frame`, one whole frame announcing exactly `size` bytes, into `out` in one step: the decoder
// then keeps no window of its own. `prefix` (may be empty) is what the frame may refer to.
bool DecodeInto(std::string_view frame, std::string_view prefix, char* out, std::size_t size,
                std::string* error) {
    std::size_t length = 0;
    const auto announced = AnnouncedSize(frame, &length, error);
    if (!announced) return false;
    if (length != frame.size()) return (*error = "the patch is not one whole zstd frame", false);
    if (*announced != size) return (*error = "the patch makes a file of another size", false);
    const DecoderPtr context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return (*error = "no memory for the decoder", false);
    ZSTD_DCtx* d = context.get();
    const int windowLog = WindowLogFor(std::max<std::uint64_t>(prefix.size(), size) + 1);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, windowLog)) ||
        (!prefix.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(d, prefix.data(), prefix.size()))))
        return (*error = "the decoder cannot take the source", false);
    const std::size_t made = ZSTD_decompressDCtx(d, out, size, frame.data(), frame.size());
    if (ZSTD_isError(made)) return (*error = std::string("zstd: ") + ZSTD_getErrorName(made), false);
    if (made != size) return (*error = "the patch made a file of another size", false);
    return true;
}

// What a difference's streams may hold together, unpacked, for a file of `targetSize` bytes. A run or
// record costs at most as many bytes as it covers, plus one; a difference that needs more would cost more
// than compressing the file, and is never made nor taken.
std::uint64_t DifferenceLimit(std::uint64_t targetSize) { return 64 + 3 * targetSize; }

// What decoding a difference may take beside the source and the file it makes: the records and the runs,
// which are read through decoders that each hold their stream's content, and the smaller of the added
// differences and the new bytes (the larger lies in the file's own memory until it is used). A difference
// that needs more is refused, and the file is fetched whole; the maker then keeps the other form.
constexpr std::uint64_t kDecodeBudget = 24ull * 1024 * 1024;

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

// Reads one zstd frame's content front to back through a small buffer.
class FrameReader {
public:
    // Starts on `frame`, whose content AnnouncedSize has found to be `size` bytes.
    bool Open(std::string_view frame, std::uint64_t size, std::string* error) {
        context_.reset(ZSTD_createDCtx());
        const int windowLog = WindowLogFor(size + 1);
        if (!context_ || ZSTD_isError(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, windowLog)))
            return (*error = "no memory for the decoder", false);
        in_ = {frame.data(), frame.size(), 0};
        left_ = size;
        return true;
    }
    // The next byte; nothing at the end of the content, or (with `error` set) when the frame is corrupt.
    std::optional<unsigned char> NextByte(std::string* error) {
        if (at_ == have_ && !Refill(error)) return std::nullopt;
        return static_cast<unsigned char>(chunk_[at_++]);
    }
    // The next variable-length number; nothing at the end, or (with `error` set) when it is corrupt.
    std::optional<std::uint64_t> NextNumber(std::string* error) {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto byte = NextByte(error);
            if (!byte) {
                if (shift > 0 && error->empty()) *error = "the patch's numbers are cut";
                return std::nullopt;
            }
            if (shift == 63 && *byte > 1) break;
            value |= std::uint64_t{*byte & 0x7Fu} << shift;
            if (!(*byte & 0x80)) return value;
        }
        *error = "the patch's numbers are corrupt";
        return std::nullopt;
    }
    // Whether the whole content has been read.
    bool AtEnd() {
        std::string error;
        return at_ == have_ && !Refill(&error) && error.empty();
    }

private:
    bool Refill(std::string* error) {
        at_ = have_ = 0;
        while (!ended_) {
            ZSTD_outBuffer out{chunk_.data(), chunk_.size(), 0};
            const std::size_t before = in_.pos;
            const std::size_t hint = ZSTD_decompressStream(context_.get(), &out, &in_);
            if (ZSTD_isError(hint)) return (*error = std::string("zstd: ") + ZSTD_getErrorName(hint), false);
            if (out.pos > left_) return (*error = "the patch's stream is longer than it says", false);
            left_ -= out.pos;
            ended_ = hint == 0;
            if (ended_ && (left_ != 0 || in_.pos != in_.size))
                return (*error = "the patch's stream is not one whole frame", false);
            have_ = out.pos;
            if (have_ > 0) return true;
            if (!ended_ && in_.pos == before) return (*error = "the patch's stream is cut", false);
        }
        return false;
    }

    DecoderPtr context_{nullptr, ZSTD_freeDCtx};
    ZSTD_inBuffer in_{};
    std::uint64_t left_ = 0;
    bool ended_ = false;
    std::array<char, 64 * 1024> chunk_{};
    std::size_t at_ = 0, have_ = 0;
};

// A packed difference's parts, read off its streams as the records ask for them. The added differences
// other than zero and the new bytes are decoded whole beforehand (one of them in the tail of the file being
// made, where what is written never overtakes what is still to be read: see Unpack).
class StreamParts : public DiffParts {
public:
    FrameReader records, zeros, others;
    const char* nonZero = nullptr;  // the differences other than zero, `nonZeroLeft` of them still unread
    std::uint64_t nonZeroLeft = 0;
    const char* fresh = nullptr;  // the new bytes, `freshLeft` of them still unread
    std::uint64_t freshLeft = 0;
    std::uint64_t zerosLeft = 0;  // how many zero differences the file's size leaves room for

    std::optional<DiffRecord> NextRecord(std::string* error) override {
        const auto add = records.NextNumber(error);
        if (!add) return std::nullopt;
        const auto more = records.NextNumber(error);
        const auto seek = more ? records.NextNumber(error) : std::nullopt;
        if (!seek || *add > kMaxPatchedFileSize || *more > kMaxPatchedFileSize) {
            if (error->empty()) *error = "the patch's records are corrupt";
            return std::nullopt;
        }
        return DiffRecord{static_cast<std::int64_t>(*add), static_cast<std::int64_t>(*more), Unzigzag(*seek)};
    }
    bool AddDifferences(const char* from, char* to, std::size_t count, std::string* error) override {
        for (std::size_t i = 0; i < count;) {
            if (zeroRun_ == 0 && otherRun_ == 0 && !NextRuns(error)) return false;
            const std::size_t zero = static_cast<std::size_t>(std::min<std::uint64_t>(zeroRun_, count - i));
            std::memcpy(to + i, from + i, zero);
            zeroRun_ -= zero;
            i += zero;
            // Each difference is read before its byte is written: `to` may lie just before `nonZero`.
            for (; i < count && zeroRun_ == 0 && otherRun_ > 0; ++i, --otherRun_, --nonZeroLeft)
                to[i] = static_cast<char>(from[i] + *nonZero++);
        }
        return true;
    }
    bool TakeFresh(char* to, std::size_t count, std::string* error) override {
        if (count > freshLeft) return (*error = "the patch's new bytes are cut", false);
        std::memmove(to, fresh, count);
        fresh += count;
        freshLeft -= count;
        return true;
    }
    bool Finished() override {
        return zeroRun_ == 0 && otherRun_ == 0 && nonZeroLeft == 0 && freshLeft == 0 && records.AtEnd() &&
               zeros.AtEnd() && others.AtEnd();
    }

private:
    // The next run of zero differences and the run of others after it, both within what is left.
    bool NextRuns(std::string* error) {
        const auto zero = zeros.NextNumber(error);
        const auto other = zero ? others.NextNumber(error) : std::nullopt;
        if (!other || *zero > zerosLeft || *other > nonZeroLeft || (*zero == 0 && *other == 0)) {
            if (error->empty()) *error = "the patch's differences are corrupt";
            return false;
        }
        zerosLeft -= *zero;
        zeroRun_ = *zero;
        otherRun_ = *other;
        return true;
    }
    std::uint64_t zeroRun_ = 0, otherRun_ = 0;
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

// The file the packed difference makes of `source`. Every frame's announced size is checked against the
// file's size and the decoding budget before anything is allocated.
std::optional<std::string> ApplyDifference(std::string_view source, std::string_view packed,
                                           std::uint64_t targetSize, std::string* error) {
    std::string_view frames[kDifferenceStreams];
    std::uint64_t sizes[kDifferenceStreams];
    for (int i = 0; i < kDifferenceStreams; ++i) {
        std::size_t length = 0;
        const auto size = AnnouncedSize(packed, &length, error);
        if (!size) return std::nullopt;
        frames[i] = packed.substr(0, length);
        sizes[i] = *size;
        packed.remove_prefix(length);
    }
    const auto fail = [error](const char* why) {
        *error = why;
        return std::nullopt;
    };
    if (!packed.empty()) return fail("the patch has more than its difference");
    const std::uint64_t nonZero = sizes[3], fresh = sizes[4];
    const std::uint64_t limit = DifferenceLimit(targetSize);
    if (nonZero > targetSize || fresh > targetSize - nonZero || sizes[0] > limit || sizes[1] > limit ||
        sizes[2] > limit || sizes[0] + sizes[1] + sizes[2] > limit)
        return fail("the patch makes a file of another size");
    if (sizes[0] + sizes[1] + sizes[2] + std::min(nonZero, fresh) > kDecodeBudget)
        return fail("the patch would take too much memory to apply");

    // The larger of the two decoded wholes lies at the end of the file being made. The file is written
    // from its start; with at most targetSize - fresh added bytes and targetSize - nonZero - fresh zero
    // differences, the place written never passes the first byte still unread there.
    std::string target(static_cast<std::size_t>(targetSize), '\0');
    const bool freshAtEnd = fresh >= nonZero;
    const std::uint64_t atEnd = freshAtEnd ? fresh : nonZero;
    std::string aside(static_cast<std::size_t>(freshAtEnd ? nonZero : fresh), '\0');
    char* const end = target.data() + (targetSize - atEnd);
    if (!DecodeInto(frames[freshAtEnd ? 4 : 3], {}, end, static_cast<std::size_t>(atEnd), error) ||
        !DecodeInto(frames[freshAtEnd ? 3 : 4], {}, aside.data(), aside.size(), error))
        return std::nullopt;
    StreamParts parts;
    if (!parts.records.Open(frames[0], sizes[0], error) || !parts.zeros.Open(frames[1], sizes[1], error) ||
        !parts.others.Open(frames[2], sizes[2], error))
        return std::nullopt;
    parts.nonZero = freshAtEnd ? aside.data() : end;
    parts.nonZeroLeft = nonZero;
    parts.fresh = freshAtEnd ? end : aside.data();
    parts.freshLeft = fresh;
    parts.zerosLeft = targetSize - nonZero - fresh;
    if (!ApplyCopyAddDiff(source, parts, target, error)) return std::nullopt;
    return target;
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
        return ApplyDifference(source, patch.substr(kDifferenceMark.size()), targetSize, error);
    }
    // One frame that announces exactly the size expected: the output is never larger than that.
    std::string target(static_cast<std::size_t>(targetSize), '\0');
    if (!DecodeInto(patch, source, target.data(), target.size(), error)) return std::nullopt;
    return target;
}

}  // namespace updater
