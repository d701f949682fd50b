// The shared text rules: ASCII letter case, trimming, splitting, whole-text integers. Names and keys are
// UTF-8, so every byte above 0x7F must come through the case rules untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AsciiText.h"

using velquist::AsciiLower;
using velquist::AsciiLowered;
using velquist::EqualsIgnoreAsciiCase;
using velquist::ParseInteger;
using velquist::SplitAt;
using velquist::TrimBlanks;
using velquist::TrimSpaces;

namespace {

TEST(AsciiText, lowersOnlyTheAsciiCapitals) {
    struct Case {
        const char* why;
        char in;
        char out;
    };
    const Case cases[] = {
        {"first capital", 'A', 'a'},
        {"last capital", 'Z', 'z'},
        {"small letter stays", 'q', 'q'},
        {"byte before 'A' stays", '@', '@'},
        {"byte after 'Z' stays", '[', '['},
        {"digit stays", '7', '7'},
        {"byte above 0x7F stays", '\xC4', '\xC4'},
        {"highest byte stays", '\xFF', '\xFF'},
    };
    for (const Case& c : cases) EXPECT_EQ(AsciiLower(c.in), c.out) << c.why;
}

TEST(AsciiText, lowersTheAsciiLettersOfAText) {
    struct Case {
        const char* why;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"empty text", "", ""},
        {"program name", "Velquist.EXE", "velquist.exe"},
        {"UTF-8 capitals outside ASCII stay", "ÄÖÜ-Ab", "ÄÖÜ-ab"},
        {"Chinese text stays", "启动Startup", "启动startup"},
        {"embedded zero stays", std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(AsciiLowered(c.in), c.out) << c.why;
}

TEST(AsciiText, comparesIgnoringOnlyAsciiCase) {
    struct Case {
        const char* why;
        std::string_view a;
        std::string_view b;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", "", "", true},
        {"same text", "Run", "Run", true},
        {"letters differ in case", "SOFTWARE\\Run", "software\\rUN", true},
        {"different lengths", "Velquist", "Velquist.exe", false},
        {"prefix is not equal", "Velquist.ex", "Velquist.exe", false},
        {"'@' is not the capital of '`'", "@", "`", false},
        {"'[' is not the capital of '{'", "[", "{", false},
        {"non-ASCII capitals are not folded", "Ä", "ä", false},
        {"same non-ASCII text", "桌面", "桌面", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal) << c.why;
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.b, c.a), c.equal) << c.why << " (swapped)";
    }
}

TEST(AsciiText, trimsSpacesOrBlanksAtBothEnds) {
    struct Case {
        const char* why;
        std::string_view in;
        std::string_view spaces;  // TrimSpaces
        std::string_view blanks;  // TrimBlanks
    };
    const Case cases[] = {
        {"empty text", "", "", ""},
        {"nothing to trim", "a b", "a b", "a b"},
        {"spaces at both ends", "  a b  ", "a b", "a b"},
        {"only spaces", "   ", "", ""},
        {"tabs stay for TrimSpaces", "\t a \t", "\t a \t", "a"},
        {"tabs inside spaces", " \ta\t ", "\ta\t", "a"},
        {"only blanks", " \t ", "\t", ""},
        {"line breaks stay for both", " \r\na\n ", "\r\na\n", "\r\na\n"},
        {"UTF-8 text", " 设置 ", "设置", "设置"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimSpaces(c.in), c.spaces) << c.why;
        EXPECT_EQ(TrimBlanks(c.in), c.blanks) << c.why;
    }
}

TEST(AsciiText, splitsAtEverySeparatorKeepingEmptyPieces) {
    struct Case {
        const char* why;
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"empty text is one empty piece", "", "/", {""}},
        {"no separator", "Velquist.exe", "/", {"Velquist.exe"}},
        {"one separator", "Skin/a.ini", "/", {"Skin", "a.ini"}},
        {"separators side by side", "a//b", "/", {"a", "", "b"}},
        {"separator at both ends", "/a/", "/", {"", "a", ""}},
        {"separator alone", "/", "/", {"", ""}},
        {"separator of two bytes", "9.9.9.9\r\nupdate\r\n", "\r\n", {"9.9.9.9", "update", ""}},
        {"half a two-byte separator splits nothing", "a\rb\nc", "\r\n", {"a\rb\nc"}},
        {"overlapping separators split from the left", "a...b", "..", {"a", ".b"}},
        {"UTF-8 pieces", "设置/皮肤", "/", {"设置", "皮肤"}},
        {"empty separator splits nothing", "a/b", "", {"a/b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitAt(c.text, c.separator), c.pieces) << c.why;
}

TEST(AsciiText, parsesTheWholeTextAsAnIntegerInRange) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* why;
        std::string_view text;
        std::int64_t low;
        std::int64_t high;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"plain number", "42", 0, 100, 42},
        {"leading plus", "+42", 0, 100, 42},
        {"leading minus", "-42", -100, 100, -42},
        {"minus zero", "-0", 0, 0, 0},
        {"leading zeros", "007", 0, 100, 7},
        {"plus then minus", "+-1", -100, 100, std::nullopt},
        {"two pluses", "++1", -100, 100, std::nullopt},
        {"two minuses", "--1", -100, 100, std::nullopt},
        {"minus then plus", "-+1", -100, 100, std::nullopt},
        {"sign alone", "+", -100, 100, std::nullopt},
        {"minus alone", "-", -100, 100, std::nullopt},
        {"empty text", "", -100, 100, std::nullopt},
        {"leading space", " 1", -100, 100, std::nullopt},
        {"trailing space", "1 ", -100, 100, std::nullopt},
        {"trailing tab", "1\t", -100, 100, std::nullopt},
        {"trailing letter", "1a", -100, 100, std::nullopt},
        {"hexadecimal", "0x10", -100, 100, std::nullopt},
        {"decimal point", "1.0", -100, 100, std::nullopt},
        {"lowest bound", "-5", -5, 5, -5},
        {"highest bound", "5", -5, 5, 5},
        {"below the range", "-6", -5, 5, std::nullopt},
        {"above the range", "6", -5, 5, std::nullopt},
        {"largest 64-bit value", "9223372036854775807", kMin, kMax, kMax},
        {"smallest 64-bit value", "-9223372036854775808", kMin, kMax, kMin},
        {"overflow", "9223372036854775808", kMin, kMax, std::nullopt},
        {"underflow", "-9223372036854775809", kMin, kMax, std::nullopt},
        {"far too many digits", "123456789012345678901234567890", kMin, kMax, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text, c.low, c.high), c.value) << c.why;
}

}  // namespace
