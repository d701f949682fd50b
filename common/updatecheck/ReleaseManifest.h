#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The release manifest that the portal publishes beside the version list for signed updates: the version
// and, for every file the list names, its size and SHA-256. Its exact bytes are what the signature covers.
//
//   velquist-manifest 1 LF
//   version SP <line 0 of the list> LF
//   file SP <size> SP <sha-256> SP <entry> LF      (once per entry, in list order)
//
// Every line ends in LF alone, the last one included; there is no CR, no empty line, no byte order mark.
// Fields are separated by exactly one space. <size> is decimal without sign or leading zeros; <sha-256>
// is 64 lowercase hex digits. The version and the entry are the rest of their line, byte for byte (spaces
// at either end belong to them): UTF-8 without control characters. An entry is written as the updater
// takes it from the list, every "\" turned into "/"; it is never empty and never named twice.
// Anything else is refused, so one manifest has exactly one spelling. Plain values; nothing throws.
namespace updater {

struct ManifestEntry {
    std::string path;  // the list entry, "/" separated
    std::uint64_t size = 0;
    std::string sha256;  // 64 lowercase hex digits
};

struct ReleaseManifest {
    std::string version;
    std::vector<ManifestEntry> entries;

    // The entry named exactly `path`, or nullptr.
    const ManifestEntry* Find(const std::string& path) const;
};

struct ParsedManifest {
    std::optional<ReleaseManifest> manifest;  // set when the bytes are a well-formed manifest
    std::string error;                        // otherwise what is wrong, with the line number
};

ParsedManifest ParseManifest(std::string_view bytes);

// The lines above under another first line `header` (the channel's other lists of files); `what` names the
// file in the errors ("the manifest").
ParsedManifest ParseManifestLines(std::string_view bytes, std::string_view header, std::string_view what);

// The manifest's one spelling. The values must be valid (see ManifestValueProblem).
std::string FormatManifest(const ReleaseManifest& manifest);

// Why `value` cannot stand as a version or an entry in a manifest, or "" when it can.
std::string ManifestValueProblem(std::string_view value);

// True when `text` is a SHA-256 as the channel's files write it: 64 lowercase hex digits.
bool IsSha256Text(std::string_view text);

// A size as the channel's files write it: decimal, without sign or leading zeros, within 64 bits.
std::optional<std::uint64_t> ParseSizeText(std::string_view text);

// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace updater
