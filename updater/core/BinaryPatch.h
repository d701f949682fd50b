#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Binary patches between two versions of a file, whichever of two forms is smaller: the new file compressed
// in zstd's patch-from mode (the old one as its prefix, long-distance matching on), or a copy-and-add
// difference (CopyAddDiff.h) compressed with zstd, which wins where code moved. Either frame records its
// size and a checksum; only frames of today's zstd format are taken. Applying is bounded by the size the
// caller trusts: every frame must announce its size, each is checked against that size before anything
// is allocated, a difference is applied as its records are read, and beside the source and the file it
// makes it takes at most a fixed 24 MiB (a difference that needs more is refused). Plain values; nothing
// throws.
namespace updater {

// Files larger than this are neither patched nor made from a patch: a patch needs both versions in
// memory, and a window this size is the most zstd's decoder is allowed.
inline constexpr std::uint64_t kMaxPatchedFileSize = 256ull * 1024 * 1024;

// The patch that turns `source` into `target`; nothing when either is too large or zstd fails.
std::optional<std::string> MakePatch(std::string_view source, std::string_view target);

// The file `patch` makes of `source`, which must be `targetSize` bytes long; nothing (and `error` set) for
// a patch that is cut, corrupt, made from another source or announcing another size.
std::optional<std::string> ApplyPatch(std::string_view source, std::string_view patch,
                                      std::uint64_t targetSize, std::string* error);

}  // namespace updater
