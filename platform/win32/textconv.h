#pragma once
// Text at the Windows boundary: the layer's UTF-8 to UTF-16 and to the ANSI code page, and back.
// Internal to the win32 implementation.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win {

inline std::wstring Widen(std::string_view text, UINT codePage = CP_UTF8) {
    if (text.empty()) return {};
    int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

inline std::string Narrow(std::wstring_view text, UINT codePage = CP_UTF8) {
    if (text.empty()) return {};
    int n = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

inline std::string ToAnsi(std::string_view utf8) { return Narrow(Widen(utf8), CP_ACP); }
inline std::string FromAnsi(std::string_view ansi) { return Narrow(Widen(ansi, CP_ACP)); }

}  // namespace platform::win
