#include "ReleaseFiles.h"

#include <algorithm>

namespace updater {

namespace {

constexpr std::string_view kFilesHeader = "velquist-files 1";

}  // namespace

ParsedManifest ParseReleaseFiles(std::string_view bytes) {
    ParsedManifest parsed = ParseManifestLines(bytes, kFilesHeader, "the file index");
    if (!parsed.manifest) return parsed;
    // Byte order makes the spelling one; the parser has already refused an entry named twice.
    const auto& entries = parsed.manifest->entries;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(entries[i - 1].path < entries[i].path))
            return {std::nullopt, "line " + std::to_string(i + 3) + ": the entry is out of byte order"};
    }
    return parsed;
}

std::string FormatReleaseFiles(const ReleaseManifest& files) {
    ReleaseManifest sorted = files;
    std::sort(sorted.entries.begin(), sorted.entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    const std::string manifest = FormatManifest(sorted);
    return std::string(kFilesHeader) + manifest.substr(manifest.find('\n'));
}

}  // namespace updater
