#pragma once
// Text at the Windows boundary: the layer's UTF-8 to UTF-16 and to the ANSI code page, and back. For code
// that only builds for Windows (the win32 implementation, its tests, Windows-only tools); text that cannot
// be converted comes back empty.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

// The text in codePage as UTF-16.
std::wstring Widen(std::string_view text, UINT codePage = CP_UTF8);

// UTF-16 as text in codePage.
std::string Narrow(std::wstring_view text, UINT codePage = CP_UTF8);

// UTF-8 to the ANSI code page, and back.
std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

}  // namespace platform::win
