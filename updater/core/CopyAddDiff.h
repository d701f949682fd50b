#pragma once
#include <cstddef>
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

// The difference that turns `source` into `target`; nothing when the source is empty or too large. Every
// record but a first one that only moves to where the new file starts covers at least one byte.
std::optional<CopyAddDiff> MakeCopyAddDiff(std::string_view source, std::string_view target);

// Where a difference's parts come from while it is applied, each read once from start to end; a patch
// reads them off its compressed streams, so nothing is kept per record.
class DiffParts {
public:
    virtual ~DiffParts() = default;
    // The next record; nothing at the end of the records, or (with `error` set) when they are corrupt.
    virtual std::optional<DiffRecord> NextRecord(std::string* error) = 0;
    // Writes `count` bytes of `from` to `to`, each with the next difference added, in order; `to` may lie
    // before the place the differences are read from. False (and `error` set) when fewer are left.
    virtual bool AddDifferences(const char* from, char* to, std::size_t count, std::string* error) = 0;
    // Moves the next `count` new bytes to `to`; false (and `error` set) when fewer are left.
    virtual bool TakeFresh(char* to, std::size_t count, std::string* error) = 0;
    // Whether every difference and new byte was taken: a difference holding more than it makes is refused.
    virtual bool Finished() = 0;
};

// Makes in `target`, which is already as long as the file must be, the file `parts` make of `source`.
// False (and `error` set) for a difference that is inconsistent, reaches outside the source, holds a record
// past the first that covers nothing, or makes another size.
bool ApplyCopyAddDiff(std::string_view source, DiffParts& parts, std::string& target, std::string* error);

// The same for a difference held whole; it must make exactly `targetSize` bytes.
std::optional<std::string> ApplyCopyAddDiff(std::string_view source, const CopyAddDiff& diff,
                                            std::uint64_t targetSize, std::string* error);

}  // namespace updater
