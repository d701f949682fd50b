#pragma once
// Desktop-entry files (freedesktop.org desktop entry format) as the Linux side writes them for autostart
// entries and shortcuts: value escaping, Exec quoting, a Windows-style command line split, program path
// resolution and the write of an entry. Internal to the posix implementation.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// $HOME, or the password database's home folder when it is unset.
std::string HomeFolder();

// An XDG base-directory variable: its value when set to an absolute path, otherwise $HOME + fallback.
std::string XdgHome(const char* variable, std::string_view fallback);

// First absolute entry of a colon-separated XDG list variable, otherwise fallback.
std::string XdgFirstDir(const char* variable, const std::string& fallback);

// The folder itself when it exists; otherwise it is created when its parent exists (the last level only).
// False when neither works.
bool EnsureLastLevel(const std::string& folder);

// Escapes a value of type string: backslash, newline, tab and carriage return, and blanks at either end
// (which readers may otherwise trim).
std::string EscapeValue(std::string_view text);

// The value an escaped string value stands for; an unknown escape stays as it is.
std::string UnescapeValue(std::string_view text);

// The Exec text that starts argv, every argument quoted (still to be escaped as a string value).
std::string BuildExec(const std::vector<std::string>& argv);

// The program a Windows-style path names on this system: the path itself when it is a file; else the same
// without trailing blanks, without an ".exe" suffix, or with its file name matched regardless of letter
// case in its folder (Windows file names ignore case, and the program's own texts were written for it).
// The blank-trimmed path when nothing matches.
std::string ResolveProgram(std::string path);

// Splits a Windows command line the way the system's programs take it: the program is either the text in
// the leading double quotes or, unquoted, the shortest blank-separated prefix that names an existing file
// (the whole text when none does); the rest splits at blanks, double quotes grouping, '\"' a quote.
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

// Writes the file in one step through the one writer of the posix layer; an entry whose content and mode
// are already what they should be is left untouched.
bool ReplaceFileIfChanged(const std::string& path, std::string_view bytes, mode_t mode);

// Reads the key of the [Desktop Entry] group of a desktop file (the raw, still escaped value).
std::optional<std::string> ReadEntryKey(std::string_view content, std::string_view key);

}  // namespace platform::desktop
