#include "ReleaseNotes.h"

#include <algorithm>

#include "ReleaseManifest.h"
#include "VersionOrder.h"

namespace updater {

namespace {

constexpr std::string_view kNotesHeader = "velquist-notes 1\n";
constexpr std::string_view kNotesLine = "notes ";

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// The line without the Markdown marks a headline should not show.
std::string PlainLine(std::string_view line) {
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ')
        line.remove_prefix(2);
    line = TrimLine(line);
    std::string plain;
    // [text](address) shows as its text.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '[') {
            const auto close = line.find("](", i);
            const auto end = close == std::string_view::npos ? close : line.find(')', close);
            if (end != std::string_view::npos) {
                plain.append(line.substr(i + 1, close - i - 1));
                i = end;
                continue;
            }
        }
        plain.push_back(line[i]);
    }
    return plain;
}

}  // namespace

std::string NoteProblem(std::string_view text) {
    if (text.size() > kMaxNoteBytes) return "it is longer than " + std::to_string(kMaxNoteBytes) + " bytes";
    if (!IsUtf8(text)) return "it is not UTF-8 text";
    if (text.find('\0') != std::string_view::npos) return "it holds a NUL byte";
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return "it begins with a byte order mark";
    return {};
}

ParsedNotes ParseReleaseNotes(std::string_view bytes) {
    const auto refused = [](std::string why) { return ParsedNotes{std::nullopt, std::move(why)}; };
    if (bytes.size() > kMaxNotesBytes)
        return refused("the notes are longer than " + std::to_string(kMaxNotesBytes) + " bytes");
    if (bytes.substr(0, kNotesHeader.size()) != kNotesHeader)
        return refused("the notes' first line is wrong");
    std::size_t at = kNotesHeader.size();
    std::vector<ReleaseNote> notes;
    while (at < bytes.size()) {
        if (notes.size() == kMaxNotedReleases)
            return refused("the notes name more than " + std::to_string(kMaxNotedReleases) + " releases");
        const auto lineEnd = bytes.find('\n', at);
        if (lineEnd == std::string_view::npos) return refused("the notes are cut");
        std::string_view line = bytes.substr(at, lineEnd - at);
        if (line.substr(0, kNotesLine.size()) != kNotesLine) return refused("a release's line is wrong");
        line.remove_prefix(kNotesLine.size());
        const auto space = line.rfind(' ');
        if (space == std::string_view::npos) return refused("a release's line names no size");
        const std::string version(line.substr(0, space));
        const auto size = ParseSizeText(line.substr(space + 1));
        if (!ManifestValueProblem(version).empty() || !VersionNumbers(version))
            return refused("the release " + version + " is no version");
        if (!size || *size > kMaxNoteBytes) return refused("the note of " + version + " is too long");
        at = lineEnd + 1;
        if (bytes.size() - at < *size + 1 || bytes[at + *size] != '\n')
            return refused("the note of " + version + " is cut");
        std::string text(bytes.substr(at, *size));
        if (const std::string problem = NoteProblem(text); !problem.empty())
            return refused("the note of " + version + ": " + problem);
        const bool twice = std::any_of(notes.begin(), notes.end(), [&version](const ReleaseNote& note) {
            return CompareVersions(note.version, version) == VersionOrder::Same;
        });
        if (twice) return refused("the release " + version + " is named twice");
        notes.push_back({version, std::move(text)});
        at += *size + 1;
    }
    return {std::move(notes), {}};
}

std::string FormatReleaseNotes(const std::vector<ReleaseNote>& notes) {
    std::string bytes(kNotesHeader);
    for (const auto& note : notes) {
        bytes += std::string(kNotesLine) + note.version + " " + std::to_string(note.text.size()) + "\n";
        bytes += note.text + "\n";
    }
    return bytes;
}

std::vector<ReleaseNote> NotesBetween(const std::vector<ReleaseNote>& notes, const std::string& installed,
                                      const std::string& offered) {
    std::vector<ReleaseNote> between;
    for (const auto& note : notes) {
        const VersionOrder toOffered = CompareVersions(note.version, offered);
        if (toOffered != VersionOrder::Lower && toOffered != VersionOrder::Same) continue;
        if (CompareVersions(note.version, installed) == VersionOrder::Higher || !VersionNumbers(installed))
            between.push_back(note);
    }
    std::stable_sort(between.begin(), between.end(), [](const ReleaseNote& a, const ReleaseNote& b) {
        return CompareVersions(a.version, b.version) == VersionOrder::Higher;
    });
    return between;
}

std::string NoteHeadline(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (std::string plain = PlainLine(TrimLine(text.substr(0, end))); !plain.empty()) return plain;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace updater
