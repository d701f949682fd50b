#pragma once
#include <optional>
#include <string>
#include <string_view>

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

// True when anything (file or folder) exists at path.
bool PathExists(const std::string& path);

// Creates the last level of path; its parent must exist.
bool MakeFolder(const std::string& path);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// Replaces the file at path with bytes in one step (write beside it, flush, rename over it), keeping the
// attributes of an existing file (a hidden file stays hidden). Never leaves a half-written file behind.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// The path of the existing regular file that path names when the last component is compared without
// regard to letter case, as the Windows file system compares it; path itself when there is none. On
// Windows the file system already does this, so the path comes back unchanged.
std::string ResolveExistingPath(const std::string& path);

// Text conversion between UTF-8 and the system code page used by the profile files and A-form calls.
// Identity on POSIX.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace platform
