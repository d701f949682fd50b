#include "ReleaseManifest.h"

#include <set>

namespace updater {

namespace {

constexpr std::string_view kHeader = "velquist-manifest 1";
constexpr std::string_view kVersionKey = "version ";
constexpr std::string_view kFileKey = "file ";

std::string Numbered(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool IsSha256Text(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<std::uint64_t> ParseSizeText(std::string_view text) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

const ManifestEntry* ReleaseManifest::Find(const std::string& path) const {
    for (const auto& entry : entries) {
        if (entry.path == path) return &entry;
    }
    return nullptr;
}

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

std::string ManifestValueProblem(std::string_view value) {
    if (!IsUtf8(value)) return "is not UTF-8";
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F) return "holds a control character (a tab or a line break?)";
    }
    return {};
}

ParsedManifest ParseManifest(std::string_view bytes) {
    return ParseManifestLines(bytes, kHeader, "the manifest");
}

ParsedManifest ParseManifestLines(std::string_view bytes, std::string_view header, std::string_view what) {
    if (bytes.empty()) return {std::nullopt, std::string(what) + " is empty"};
    if (bytes.back() != '\n') return {std::nullopt, "the last line does not end in LF"};
    ReleaseManifest manifest;
    std::set<std::string_view> seen;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != header) return {std::nullopt, Numbered(1, "not \"" + std::string(header) + "\"")};
            continue;
        }
        if (lineNumber == 2) {
            if (line.substr(0, kVersionKey.size()) != kVersionKey)
                return {std::nullopt, Numbered(2, "not \"version <version>\"")};
            const std::string_view version = line.substr(kVersionKey.size());
            if (const std::string problem = ManifestValueProblem(version); !problem.empty())
                return {std::nullopt, Numbered(2, "the version " + problem)};
            manifest.version = std::string(version);
            continue;
        }
        if (line.substr(0, kFileKey.size()) != kFileKey)
            return {std::nullopt, Numbered(lineNumber, "not \"file <size> <sha-256> <entry>\"")};
        const std::string_view rest = line.substr(kFileKey.size());
        const std::size_t sizeEnd = rest.find(' ');
        if (sizeEnd == std::string_view::npos) return {std::nullopt, Numbered(lineNumber, "no SHA-256")};
        const auto size = ParseSizeText(rest.substr(0, sizeEnd));
        if (!size) return {std::nullopt, Numbered(lineNumber, "the size is no plain decimal number")};
        const std::string_view hash = rest.substr(sizeEnd + 1, 64);
        if (!IsSha256Text(hash) || rest.size() < sizeEnd + 66 || rest[sizeEnd + 65] != ' ')
            return {std::nullopt, Numbered(lineNumber, "the SHA-256 is not 64 lowercase hex digits")};
        const std::string_view path = rest.substr(sizeEnd + 66);
        if (path.empty()) return {std::nullopt, Numbered(lineNumber, "the entry is empty")};
        if (const std::string problem = ManifestValueProblem(path); !problem.empty())
            return {std::nullopt, Numbered(lineNumber, "the entry " + problem)};
        if (!seen.insert(path).second)
            return {std::nullopt, Numbered(lineNumber, "the entry " + std::string(path) + " is named twice")};
        manifest.entries.push_back({std::string(path), *size, std::string(hash)});
    }
    if (lineNumber < 2) return {std::nullopt, "no version line"};
    return {std::move(manifest), {}};
}

std::string FormatManifest(const ReleaseManifest& manifest) {
    std::string text = std::string(kHeader) + "\n" + std::string(kVersionKey) + manifest.version + "\n";
    for (const auto& entry : manifest.entries) {
        text +=
            std::string(kFileKey) + std::to_string(entry.size) + " " + entry.sha256 + " " + entry.path + "\n";
    }
    return text;
}

}  // namespace updater
