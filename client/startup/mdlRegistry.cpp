/*
 * Writes and deletes values under an existing registry key, opened through platform::RegistryKey
 * and released when each call returns. SetRegValue turns the variant data into the form the type
 * asks for: text for type 1, or a 32-bit number for type 4, with text parsed strictly. A key that
 * cannot be opened, or text that does not parse, ends the call without writing anything.
 */
#include "mdlRegistry.h"

#include <charconv>
#include <optional>

namespace velquist {

namespace {

// Text is passed on as it is, and a number becomes its decimal text, so -5 gives "-5".
std::string AsText(const RegData& data) {
    if (const auto* text = std::get_if<std::string>(&data)) return *text;
    return std::to_string(std::get<std::int32_t>(data));
}

// A number from text: the whole text (blanks around it aside) must be a 32-bit signed integer.
std::optional<std::int32_t> AsNumber(const RegData& data) {
    if (const auto* number = std::get_if<std::int32_t>(&data)) return *number;
    const std::string& text = std::get<std::string>(data);
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    // Empty or all-blank text has no number, and only spaces and tabs count as blanks.
    if (first == std::string::npos) return std::nullopt;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts a leading '-' but not '+', so one '+' is skipped here and " +42 " gives
    // 42.
    if (*begin == '+') ++begin;
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Trailing characters or an out-of-range value give nullopt: "12ab" and "3000000000" both
    // fail.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

void SetRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName,
                 const RegData& data, std::int32_t type) {
    std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(root, subKey);
    if (!key) return;
    if (type == kRegSz) {
        key->SetString(valueName, AsText(data));
    } else if (type == kRegDword) {
        // A DWORD given as text that does not parse writes nothing.
        if (std::optional<std::int32_t> number = AsNumber(data)) key->SetDword(valueName, *number);
    }
    // Any other type writes nothing. The key closes here.
}

void DeleteRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName) {
    std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(root, subKey);
    if (!key) return;
    key->DeleteValue(valueName);
}

}  // namespace velquist
