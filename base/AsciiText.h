#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text rules shared by every Qt-free layer. Names and keys are UTF-8: folding the ASCII letters alone
// never touches a byte of a multi-byte character, which all lie above 0x7F.
namespace velquist {

// 'A'..'Z' become 'a'..'z'; every other byte stays.
char AsciiLower(char c);

// The text with its ASCII letters in lower case.
std::string AsciiLowered(std::string text);

// Equal once ASCII letters are folded to lower case.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// The text without the spaces at its two ends (only spaces; tabs and line breaks stay).
std::string_view TrimSpaces(std::string_view text);

// The text without the spaces and tabs at its two ends.
std::string_view TrimBlanks(std::string_view text);

// The pieces of text between the separators; every piece counts, empty ones included ("a//b" at "/"
// gives "a", "", "b"; an empty text gives one empty piece). An empty separator splits nothing.
std::vector<std::string> SplitAt(const std::string& text, const std::string& separator);

// The whole text as a decimal integer, with an optional leading "+" or "-", within [low, high]; nothing when
// anything else is in the text (blanks included) or the number is out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t low, std::int64_t high);

}  // namespace velquist
