#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The profile-file rules of GetPrivateProfileStringA / WritePrivateProfileStringA, worked on the bytes of
// a file so that both systems read and write config.ini exactly as Windows does. Names and values cross
// this interface as UTF-8; the file itself is in the ANSI code page (the codec says how to convert) or,
// when it begins with the UTF-16LE mark, in UTF-16LE.
namespace velquist::ini {

// How the file's 8-bit text maps to UTF-8. Null members mean the identity (an ANSI code page that is
// UTF-8, as on Linux).
struct AnsiCodec {
    std::string (*toUtf8)(std::string_view ansi) = nullptr;
    std::string (*fromUtf8)(std::string_view utf8) = nullptr;
};

// The buffer ReadIni hands to the profile call: 255 characters including the terminating zero.
inline constexpr std::size_t kReadBufferSize = 255;

// The value of key in section, trimmed and with one pair of outer quotes removed; nullopt when the
// section or key is missing, or the key's line has no '=' (the call then gives its default). Section and
// key names lose their spaces at both ends first.
std::optional<std::string> GetProfileString(std::string_view fileBytes, std::string_view section,
                                            std::string_view key, const AnsiCodec& codec = {});

// What a buffer of bufferSize characters receives of value: at most bufferSize - 1 bytes in the ANSI
// code page, never part of a character.
std::string FitToBuffer(std::string_view value, std::size_t bufferSize, const AnsiCodec& codec = {});

// The file's bytes after the write: value nullopt deletes the key, key nullopt deletes the section;
// nullopt (the call fails, the file stays) when section is nullopt. An empty fileBytes is a new file.
// Bytes that come back equal to fileBytes mean nothing changed.
std::optional<std::string> WriteProfileString(std::string_view fileBytes,
                                              std::optional<std::string_view> section,
                                              std::optional<std::string_view> key,
                                              std::optional<std::string_view> value,
                                              const AnsiCodec& codec = {});

// True when the bytes begin with the UTF-16LE mark, the one sign of a Unicode profile file.
bool IsUnicodeProfile(std::string_view fileBytes);

}  // namespace velquist::ini
