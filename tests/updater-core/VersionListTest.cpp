#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsciiText.h"
#include "VersionList.h"

namespace {

using Lines = std::vector<std::string>;

struct ListCase {
    const char* why;
    std::string text;
    Lines lines;
};

// A trailing CR LF yields a final empty entry, and in "\r\r\n" only the last CR belongs to the
// separator.
TEST(SplitVersionList, SplitsAtCrLfOnlyAndTurnsBackslashesIntoSlashes) {
    const ListCase cases[] = {
        {"version and two files",
         "1.2.0.7\r\nVelquist.exe\r\nSkin\\default\\Skin.ini",
         {"1.2.0.7", "Velquist.exe", "Skin/default/Skin.ini"}},
        {"LF alone separates nothing", "1.2.0.7\nVelquist.exe", {"1.2.0.7\nVelquist.exe"}},
        {"CR alone separates nothing", "1.2.0.7\rVelquist.exe", {"1.2.0.7\rVelquist.exe"}},
        {"a final CR LF adds an empty entry", "1.0\r\na.txt\r\n", {"1.0", "a.txt", ""}},
        {"empty lines in the middle count", "1.0\r\n\r\na.txt", {"1.0", "", "a.txt"}},
        {"backslashes in line 0 too", "1\\2", {"1/2"}},
        {"version only", "1.0", {"1.0"}},
        {"CR CR LF keeps the first CR", "1.0\r\r\nx", {"1.0\r", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::SplitVersionList(c.text), c.lines) << c.why;
    }
}

// Spaces around the text are accepted but a tab is not; each part needs digits with at most a
// leading minus and no plus, and letters, markup or non-ASCII bytes refuse the text.
TEST(LooksLikeVersion, FourDecimalNumbersEachWithAnOptionalMinus) {
    const struct {
        const char* text;
        bool version;
    } cases[] = {
        {"1.2.0.7", true},
        {"2026.12.-25536.-1", true},
        {"  1.2.0.7 ", true},
        {"0.0.0.0", true},
        {"1.2.0", false},
        {"1.2.0.7.1", false},
        {"1.2..7", false},
        {"1.2.0.-", false},
        {"1.2.0.+7", false},
        {"1.2.0.7a", false},
        {"v1.2.0.7", false},
        {"1.2.0.7\t", false},
        {"<html>", false},
        {"<b>1.2.0.7</b>", false},
        {"\xEF\xBC\x91.2.0.7", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater::LooksLikeVersion(c.text), c.version) << '"' << c.text << '"';
}

// An empty entry between the version and a file is allowed, but a version followed only by empty
// entries is no list; HTML fails because its first line is no version.
TEST(IsVersionList, NeedsAVersionAndAFile) {
    const struct {
        const char* why;
        Lines lines;
        bool list;
    } cases[] = {
        {"version and a file", {"1.2.0.8", "Velquist.exe"}, true},
        {"an empty entry before the file", {"1.2.0.8", "", "Velquist.exe"}, true},
        {"version alone", {"1.2.0.8"}, false},
        {"version and an empty entry", {"1.2.0.8", ""}, false},
        {"HTML page", {"<!DOCTYPE html>\n<html><body>Not here</body></html>"}, false},
        {"HTML page in CR LF lines", {"<html>", "<body>", "</html>"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(updater::IsVersionList(c.lines), c.list) << c.why;
}

TEST(SameVersion, ComparesExactlyAfterTrimmingSpaces) {
    EXPECT_TRUE(updater::SameVersion("  1.2.0.7 ", "1.2.0.7"));
    EXPECT_TRUE(updater::SameVersion("1.2.0.7", "1.2.0.7"));
    EXPECT_FALSE(updater::SameVersion("1.2.0.10", "1.2.0.9"));
    EXPECT_FALSE(updater::SameVersion("1.2.0.8", "1.2.0.9")) << "older also differs";
    EXPECT_FALSE(updater::SameVersion("1.2.0.9", "未知"));
    EXPECT_FALSE(updater::SameVersion("1.2.0.7\t", "1.2.0.7")) << "only spaces are trimmed";
    EXPECT_FALSE(updater::SameVersion("V1", "v1")) << "letter case counts";
}

}  // namespace
