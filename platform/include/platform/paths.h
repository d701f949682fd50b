#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// The separator the program's own path literals use on this system ('\\' on Windows, '/' elsewhere).
char PathSeparator();

// ".exe" on Windows, "" elsewhere: "Velquist" + ExeSuffix() is the client's file name.
std::string_view ExeSuffix();

// Folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

// True when path names an ordinary file: hidden and system files (Windows) and folders count as absent.
// The file name is compared without regard to letter case on Linux too (see ResolveExistingPath).
bool FileExists(const std::string& path);

// The full form of an existing path: absolute, symbolic links resolved (Linux), long names instead of short
// ones (Windows), no separator at its end but a root's. "" when the path does not exist.
std::string CanonicalPath(const std::string& path);

// True when a and b name the same path as the system compares names: letter case aside on Windows.
bool SamePath(std::string_view a, std::string_view b);

// True when anything (file or folder) exists at path.
bool PathExists(const std::string& path);

// Creates the last level of path; its parent must exist.
bool MakeFolder(const std::string& path);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// Replaces the file at path with bytes in one step (write beside it, flush, rename over it), keeping the
// attributes of an existing file (a hidden file stays hidden). Never leaves a half-written file, nor a
// temporary one, behind. A read-only file (Linux: one without write permission for this user) is refused.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// True when a new file can be made in folder right now; the probe leaves nothing behind.
bool FolderAcceptsNewFiles(const std::string& folder);

// The user's own folder for program settings: %LOCALAPPDATA% on Windows, $XDG_CONFIG_HOME (default
// ~/.config) on Linux. Empty when there is none.
std::string UserSettingsFolder();

// Makes path and its missing parents; true when it is a folder afterwards.
bool MakeFolders(const std::string& path);

// Removes the file or folder at path with everything in it, however long the paths inside are; a link in
// it (symbolic link, junction) is removed, not followed. Goes on past what it cannot remove and is true
// when nothing is left at path (also when nothing was there). A drive's or share's root is refused.
bool RemoveTree(const std::string& path);

// The files below folder (in its subfolders too), however long their paths are; a link is listed as a file
// and never followed. Nothing when folder or a folder below it cannot be listed.
std::optional<std::vector<std::string>> FilesUnder(const std::string& folder);

// The form of an existing path by which a program there can be started or the folder be a started
// program's current folder: path itself while it is short enough for that (Windows: MAX_PATH with room
// for a closing separator), else its 8.3 short form; "" when a long path has no short form that short
// (the volume keeps no short names). Linux: path itself.
std::string StartablePath(const std::string& path);

// The calling thread's last system error (errno, GetLastError) as text, for traces of failures.
std::string LastErrorText();

// The path of the existing regular file that path names when its components are compared without regard
// to letter case, as the Windows file system compares them (the existing part of the path as it stands,
// each further component matched in its folder); path itself when there is none. On Windows the file
// system already does this, so the path comes back unchanged.
std::string ResolveExistingPath(const std::string& path);

// Text conversion between UTF-8 and the system code page used by the profile files and A-form calls.
// Identity on POSIX.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace platform
