#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The release notes the channel serves beside the version list: what each kept release brings, in the
// owner's words (UTF-8 plain text, a few lines of Markdown at most), newest release first. A file of its
// own, so that updaters which do not know it read the list and the manifest exactly as before.
//
//   velquist-notes 1 LF
//   notes SP <version> SP <bytes> LF <the note's bytes> LF      (once per release, newest first)
//
// A note is counted in bytes, so it may hold any line. Its own first line makes a signature over the notes
// (kReleaseNotesSignatureName, made like the manifest's) never stand for another of the channel's files.
// Reading is bounded: at most kMaxNotedReleases releases, kMaxNoteBytes per note and kMaxNotesBytes in all;
// anything else is refused whole. Plain values; nothing throws.
namespace updater {

inline constexpr const char* kReleaseNotesName = "Velquist_ver.notes";
inline constexpr const char* kReleaseNotesSignatureName = "Velquist_ver.notes.sig";
inline constexpr std::size_t kMaxNotedReleases = 100;
inline constexpr std::size_t kMaxNoteBytes = 16 * 1024;
inline constexpr std::size_t kMaxNotesBytes = 256 * 1024;

struct ReleaseNote {
    std::string version;
    std::string text;  // UTF-8, without a byte order mark or NUL
};

struct ParsedNotes {
    std::optional<std::vector<ReleaseNote>> notes;  // set when the bytes are well-formed notes
    std::string error;                              // otherwise what is wrong
};

ParsedNotes ParseReleaseNotes(std::string_view bytes);

// The notes' one spelling, in the order given. The versions must be valid manifest values and the notes
// within the bounds (NoteProblem).
std::string FormatReleaseNotes(const std::vector<ReleaseNote>& notes);

// Why `text` cannot be a release's note, or "" when it can.
std::string NoteProblem(std::string_view text);

// The notes of every version above `installed` up to `offered`, newest first. An installed version that
// cannot be read counts as older than every note.
std::vector<ReleaseNote> NotesBetween(const std::vector<ReleaseNote>& notes, const std::string& installed,
                                      const std::string& offered);

// The first line of a note that says something, without Markdown's marks ("# ", "- ", "* ", link syntax).
std::string NoteHeadline(std::string_view text);

}  // namespace updater
