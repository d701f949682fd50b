#pragma once
// Paths of any length at the Windows boundary: the calls that take a file name accept one past MAX_PATH
// only in the "\\?\" form, and the calls that fill a caller's buffer are asked again with a larger one.
// Internal to the win32 implementation.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

// The path as a file call takes it: unchanged while it is short enough for every call (under the 248
// characters CreateDirectoryW allows), else made absolute and put in the "\\?\" form ("\\?\UNC\" for a
// share), which knows no length limit but also no "." or "/" of its own.
std::wstring LongForm(std::wstring path);

// LongForm of a UTF-8 path.
std::wstring FileApiPath(std::string_view utf8);

// The path without a "\\?\" or "\\?\UNC\" prefix, as callers and users read paths.
std::wstring WithoutLongPrefix(std::wstring path);

// The full path of path (GetFullPathNameW), however long; empty on failure.
std::wstring FullPath(const std::wstring& path);

}  // namespace platform::win
