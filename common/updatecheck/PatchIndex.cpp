#include "PatchIndex.h"

#include <set>
#include <utility>

#include "ReleaseManifest.h"

namespace updater {

namespace {

constexpr std::string_view kHeader = "velquist-patches 1";
constexpr std::string_view kVersionKey = "version ";
constexpr std::string_view kPatchKey = "patch ";

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) return fields;
        start = space + 1;
    }
}

}  // namespace

const PatchEntry* PatchIndex::Find(const std::string& source, const std::string& target) const {
    for (const auto& patch : patches) {
        if (patch.source == source && patch.target == target) return &patch;
    }
    return nullptr;
}

std::optional<PatchIndex> ParsePatchIndex(std::string_view bytes, std::string* error) {
    const auto fail = [error](std::size_t line, const std::string& what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    if (bytes.empty() || bytes.back() != '\n') return fail(0, "empty, or the last line does not end in LF");
    PatchIndex index;
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t number = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\n', start);
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            if (line != kHeader) return fail(1, "not \"velquist-patches 1\"");
        } else if (number == 2) {
            if (line.substr(0, kVersionKey.size()) != kVersionKey)
                return fail(2, "not \"version <version>\"");
            index.version = std::string(line.substr(kVersionKey.size()));
            if (!ManifestValueProblem(index.version).empty()) return fail(2, "the version is no text");
        } else {
            if (line.substr(0, kPatchKey.size()) != kPatchKey) return fail(number, "not a patch line");
            const auto fields = Fields(line.substr(kPatchKey.size()));
            if (fields.size() != 4 || !IsSha256Text(fields[0]) || !IsSha256Text(fields[1]) ||
                !IsSha256Text(fields[3]))
                return fail(number, "not \"patch <source> <target> <size> <sha-256>\"");
            const auto size = ParseSizeText(fields[2]);
            if (!size || *size == 0) return fail(number, "the size is no plain decimal number");
            PatchEntry patch{std::string(fields[0]), std::string(fields[1]), *size, std::string(fields[3])};
            if (patch.source == patch.target || !seen.insert({patch.source, patch.target}).second)
                return fail(number, "a patch from a file to itself, or named twice");
            index.patches.push_back(std::move(patch));
        }
    }
    if (number < 2) return fail(number, "no version line");
    return index;
}

std::string FormatPatchIndex(const PatchIndex& index) {
    std::string text = std::string(kHeader) + "\n" + std::string(kVersionKey) + index.version + "\n";
    for (const auto& patch : index.patches) {
        text += std::string(kPatchKey) + patch.source + " " + patch.target + " " +
                std::to_string(patch.size) + " " + patch.sha256 + "\n";
    }
    return text;
}

std::string PatchPath(const PatchEntry& patch) {
    return std::string(kPatchFolderName) + "/" + patch.source + "-" + patch.target + ".zst";
}

}  // namespace updater
