#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The patch index the portal publishes beside the version list: for the release the list names, the
// binary patches that turn a file of an older release into the file of this one. It is a hint that only
// makes an update cheaper: a patch is used only when the installed file's SHA-256 is its source, and its
// result counts only when it has the size and SHA-256 the manifest gives for the entry; anything else is
// fetched whole. So the index needs no signature of its own, and an updater that does not know it (or a
// channel without it) loses nothing.
//
//   velquist-patches 1 LF
//   version SP <line 0 of the list> LF
//   patch SP <source sha-256> SP <target sha-256> SP <size> SP <patch sha-256> LF   (once per patch)
//
// Every line ends in LF alone. A patch is served at "patches/<source>-<target>.zst" below the channel
// folder: named by the two contents it joins, it never changes, so any cache may keep it for good. Its
// bytes are what BinaryPatch makes (zstd frames).
namespace updater {

inline constexpr const char* kPatchIndexName = "Velquist_ver.patches";
inline constexpr const char* kPatchFolderName = "patches";

struct PatchEntry {
    std::string source;  // SHA-256 of the older file, 64 lowercase hex digits
    std::string target;  // SHA-256 of the file it makes
    std::uint64_t size = 0;
    std::string sha256;  // of the patch itself
};

struct PatchIndex {
    std::string version;
    std::vector<PatchEntry> patches;

    // The patch from `source` to `target`, or nullptr.
    const PatchEntry* Find(const std::string& source, const std::string& target) const;
};

// The index in `bytes`, or nothing when they are not a well-formed index (`error` says why).
std::optional<PatchIndex> ParsePatchIndex(std::string_view bytes, std::string* error);
std::string FormatPatchIndex(const PatchIndex& index);

// "patches/<source>-<target>.zst": where the patch lies below the channel folder.
std::string PatchPath(const PatchEntry& patch);

}  // namespace updater
