#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The copy-and-add difference of two versions of a program. When code changes, most of a program stays
// the same except for addresses and offsets that moved by a constant; a plain compressor sees those as new
// bytes, a byte-wise difference against the old copy sees them as runs of zeros and a few repeated values,
// which compress to almost nothing. The difference is made from approximate matches found through the
// source's suffix array, in the manner of bsdiff, and is meant to be compressed afterwards.
//
// Plain values; nothing throws.
namespace updater {

// Sources larger than this get no difference: the suffix array takes 12 bytes for every byte of it.
inline constexpr std::uint64_t kMaxDiffSourceSize = 64ull * 1024 * 1024;

// One step: `add` bytes taken from the source with the next `add` differences added, then `fresh` new
// bytes, then the place in the source moves by `seek`.
struct DiffRecord {
    std::int64_t add = 0;
    std::int64_t fresh = 0;
    std::int64_t seek = 0;
};

struct CopyAddDiff {
    std::vector<DiffRecord> records;
    std::string differences;  // what is added to the source's bytes, for all records in turn
    std::string fresh;        // the new bytes, for all records in turn
};

// The difference that turns `source` into `target`; nothing when the source is empty or too large.
std::optional<CopyAddDiff> MakeCopyAddDiff(std::string_view source, std::string_view target);

// The file `diff` makes of `source`; it must be exactly `targetSize` bytes. Nothing (and `error` set) for a
// difference that is inconsistent, reaches outside the source or makes another size.
std::optional<std::string> ApplyCopyAddDiff(std::string_view source, const CopyAddDiff& diff,
                                            std::uint64_t targetSize, std::string* error);

}  // namespace updater
