#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ProfileFormat.h"
#include "TestFiles.h"

using velquist::ini::FitToBuffer;
using velquist::ini::GetProfileString;
using velquist::ini::WriteProfileString;

namespace {

// Test names from the reason a case is there.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.why; *p != '\0'; ++p) {
        const char c = *p;
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

struct ReadCase {
    const char* why;
    std::string file;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
};

class ReadRules : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadRules, ReadsAsWindowsDoes) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(GetProfileString(c.file, c.section, c.key), c.expected) << c.why;
}

const std::optional<std::string> kMissing;

INSTANTIATE_TEST_SUITE_P(
    IniProfile, ReadRules,
    testing::Values(
        ReadCase{"plain CR LF file", "[CONFIG]\r\nStartup=1\r\n", "CONFIG", "Startup", "1"},
        ReadCase{"names ignore letter case", "[CONFIG]\r\nStartup=1\r\n", "Config", "STARTUP", "1"},
        ReadCase{"lone LF ends a line", "[A]\nx=1\ny=2\n", "A", "y", "2"},
        ReadCase{"lone CR ends a line", "[A]\rx=1\ry=2\r", "A", "y", "2"},
        ReadCase{"last line without line end", "[A]\r\nx=1", "A", "x", "1"},
        ReadCase{"white space trimmed around everything", " \t[ \tA\v ] \r\n\t x \f= \t v w \t\r\n", "A", "x",
                 "v w"},
        ReadCase{"missing section", "[A]\r\nx=1\r\n", "B", "x", kMissing},
        ReadCase{"missing key", "[A]\r\nx=1\r\n", "A", "y", kMissing},
        ReadCase{"empty file", "", "A", "x", kMissing},
        ReadCase{"empty value is a value", "[A]\r\nx=\r\n", "A", "x", ""},
        ReadCase{"key without '=' gives the default", "[A]\r\nx\r\n", "A", "x", kMissing},
        ReadCase{"first key wins even without '='", "[A]\r\nx\r\nx=1\r\n", "A", "x", kMissing},
        ReadCase{"first '=' splits", "[A]\r\nx = a=b \r\n", "A", "x", "a=b"},
        ReadCase{"first of duplicate keys wins", "[A]\r\nx=1\r\nX=2\r\n", "A", "x", "1"},
        ReadCase{"later section of the same name is not searched", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", "A", "y",
                 kMissing},
        ReadCase{"first ']' ends the name", "[A]B]\r\nx=1\r\n", "A", "x", "1"},
        ReadCase{"text after ']' is ignored", "[A] ; note\r\nx=1\r\n", "A", "x", "1"},
        ReadCase{"no ']' still makes a section", "[A\r\nx=1\r\n", "A", "x", "1"},
        ReadCase{"'[]' is the section with the empty name", "[]\r\nx=1\r\n", "", "x", "1"},
        ReadCase{"keys before any section are unreachable", "x=1\r\n[A]\r\n", "", "x", kMissing},
        ReadCase{"';' key is a comment", "[A]\r\n;x=1\r\n", "A", ";x", kMissing},
        ReadCase{"commented key does not hide the real one", "[A]\r\n;x=1\r\nx=2\r\n", "A", "x", "2"},
        ReadCase{"';' inside a value stays", "[A]\r\nx=a ; b\r\n", "A", "x", "a ; b"},
        ReadCase{"double quotes stripped, spaces inside kept", "[A]\r\nx=\" a \"\r\n", "A", "x", " a "},
        ReadCase{"single quotes stripped", "[A]\r\nx='a'\r\n", "A", "x", "a"},
        ReadCase{"mismatched quotes stay", "[A]\r\nx=\"a'\r\n", "A", "x", "\"a'"},
        ReadCase{"a lone quote stays", "[A]\r\nx=\"\r\n", "A", "x", "\""},
        ReadCase{"two quotes give the empty text", "[A]\r\nx=\"\"\r\n", "A", "x", ""},
        ReadCase{"only the outer pair goes", "[A]\r\nx=\"\"a\"\"\r\n", "A", "x", "\"a\""},
        ReadCase{"UTF-8 mark spoils the first line", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", kMissing},
        ReadCase{"spaces around passed names trimmed", "[A]\r\nx=1\r\n", "  A ", " x  ", "1"},
        ReadCase{"a tab in a passed name is kept", "[A]\r\nx=1\r\n", "\tA", "x", kMissing},
        ReadCase{"Chinese text", "[设置]\r\n名称=中文 值\r\n", "设置", "名称", "中文 值"},
        ReadCase{"key name with spaces", "[A]\r\nmy key = v\r\n", "A", "MY KEY", "v"},
        ReadCase{"UTF-16LE file", Utf16Le(u"[A]\r\nx=中文\r\n"), "a", "X", "中文"},
        ReadCase{"UTF-16LE file, LF only", Utf16Le(u"[A]\ny=2\n"), "A", "y", "2"}),
    CaseName<ReadCase>);

TEST(IniProfile, BufferOf255KeepsAtMost254Bytes) {
    EXPECT_EQ(FitToBuffer(std::string(300, 'x'), 255), std::string(254, 'x'));
    EXPECT_EQ(FitToBuffer(std::string(254, 'x'), 255), std::string(254, 'x'));
    EXPECT_EQ(FitToBuffer("abc", 1), "");
}

TEST(IniProfile, BufferNeverSplitsACharacter) {
    // 253 bytes and a three-byte character: the character does not fit into the 254 and goes whole.
    EXPECT_EQ(FitToBuffer(std::string(253, 'a') + "中", 255), std::string(253, 'a'));
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "中";
    EXPECT_EQ(FitToBuffer(hundred, 255), hundred.substr(0, 252));
}

TEST(IniProfile, BufferCountsBytesOfTheFileCodePage) {
    // A double-byte code page stand-in: every non-ASCII character takes two bytes there.
    velquist::ini::AnsiCodec codec;
    codec.fromUtf8 = [](std::string_view utf8) {
        std::string out;
        for (unsigned char c : utf8) {
            if (c < 0x80) out += static_cast<char>(c);
            if (c >= 0xC0) out += "\x81\x40";
        }
        return out;
    };
    std::string text;
    for (int i = 0; i < 200; ++i) text += "中";
    EXPECT_EQ(FitToBuffer(text, 255, codec), text.substr(0, 127 * 3));
    EXPECT_EQ(FitToBuffer("a" + text, 255, codec), "a" + text.substr(0, 126 * 3));
}

struct WriteCase {
    const char* why;
    std::string before;
    std::optional<std::string> section;
    std::optional<std::string> key;
    std::optional<std::string> value;
    std::optional<std::string> after;  // nullopt: the call fails
};

class WriteRules : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteRules, WritesAsWindowsDoes) {
    const WriteCase& c = GetParam();
    auto view = [](const std::optional<std::string>& s) {
        return s ? std::optional<std::string_view>(*s) : std::nullopt;
    };
    EXPECT_EQ(WriteProfileString(c.before, view(c.section), view(c.key), view(c.value)), c.after) << c.why;
}

const std::optional<std::string> kNull;

INSTANTIATE_TEST_SUITE_P(
    IniProfile, WriteRules,
    testing::Values(
        WriteCase{"new file gets section and key", "", "CONFIG", "Startup", "1", "[CONFIG]\r\nStartup=1\r\n"},
        WriteCase{"new section at the end, no blank line", "[A]\r\na=1\r\n", "B", "b", "2",
                  "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        WriteCase{"new section after a last line without line end", "[A]\r\na=1", "B", "b", "2",
                  "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        WriteCase{"new key after the last key, before blank lines and comments",
                  "[A]\r\na=1\r\n\r\n; note\r\n[B]\r\nb=2\r\n", "a", "n", "3",
                  "[A]\r\na=1\r\nn=3\r\n\r\n; note\r\n[B]\r\nb=2\r\n"},
        WriteCase{"new key after a last line without line end", "[A]\r\na=1", "A", "n", "3",
                  "[A]\r\na=1\r\nn=3\r\n"},
        WriteCase{"new key in a section without keys", "[A]\r\n[B]\r\n", "A", "a", "1",
                  "[A]\r\na=1\r\n[B]\r\n"},
        WriteCase{"new key lines end in CR LF in an LF file", "[A]\nx=1\n", "A", "y", "2",
                  "[A]\nx=1\ny=2\r\n"},
        WriteCase{"changed key keeps its spelling and the file the rest",
                  "; top\n\n[CONFIG]\n  Startup = 1\nz=9\n", "config", "STARTUP", "0",
                  "; top\n\n[CONFIG]\nStartup=0\nz=9\n"},
        WriteCase{"same value changes nothing", "[A]\r\n a = 1 \r\n", "A", "a", "1", "[A]\r\n a = 1 \r\n"},
        WriteCase{"value in another case is written", "[A]\r\na=abc\r\n", "A", "a", "ABC",
                  "[A]\r\na=ABC\r\n"},
        WriteCase{"empty value writes key=", "[A]\r\na=1\r\n", "A", "a", "", "[A]\r\na=\r\n"},
        WriteCase{"names trimmed of spaces, value as given", "", "  S  ", "  k  ", " v ", "[S]\r\nk= v \r\n"},
        WriteCase{"key without '=' gets its value", "[A]\r\nk\r\n", "A", "k", "1", "[A]\r\nk=1\r\n"},
        WriteCase{"first of duplicate sections is written", "[A]\r\na=1\r\n[A]\r\na=2\r\n", "A", "a", "3",
                  "[A]\r\na=3\r\n[A]\r\na=2\r\n"},
        WriteCase{"keys before any section are left alone", "a=1\r\n", "A", "a", "2",
                  "a=1\r\n[A]\r\na=2\r\n"},
        WriteCase{"a ';' key is written, stays a comment and is no key to follow", "[A]\r\n;k=1\r\n", "A",
                  ";k", "2", "[A]\r\n;k=2\r\n;k=1\r\n"},
        WriteCase{"null value deletes the key, header stays", "[A]\r\na=1\r\n", "A", "a", kNull, "[A]\r\n"},
        WriteCase{"null value deletes the first match only", "[A]\r\na=1\r\nb=2\r\na=3\r\n", "A", "A", kNull,
                  "[A]\r\nb=2\r\na=3\r\n"},
        WriteCase{"null value of a missing key changes nothing", "[A]\r\na=1\r\n", "A", "b", kNull,
                  "[A]\r\na=1\r\n"},
        WriteCase{"null value in a missing section changes nothing", "[A]\r\na=1\r\n", "B", "b", kNull,
                  "[A]\r\na=1\r\n"},
        WriteCase{"null key deletes the section but not its comments",
                  "[A]\r\na=1\r\n; note\r\nb\r\n[B]\r\nb=2\r\n", "A", kNull, kNull,
                  "; note\r\n[B]\r\nb=2\r\n"},
        WriteCase{"null key of a missing section changes nothing", "[A]\r\n", "B", kNull, "x", "[A]\r\n"},
        WriteCase{"null section fails", "[A]\r\n", kNull, "a", "1", kNull},
        WriteCase{"Chinese names and value", "", "设置", "名称", "中文", "[设置]\r\n名称=中文\r\n"}),
    CaseName<WriteCase>);

TEST(IniProfile, UnicodeFileStaysUnicode) {
    const std::string before = Utf16Le(u"[A]\r\nx=1\r\n");
    const auto after = WriteProfileString(before, "a", "y", "中");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, Utf16Le(u"[A]\r\nx=1\r\ny=中\r\n"));
    EXPECT_EQ(GetProfileString(*after, "A", "y"), "中");
}

TEST(IniProfile, UnicodeFileKeepsWhatItCannotDecode) {
    // A lone surrogate and an odd last byte survive an edit elsewhere in the file.
    std::string before = Utf16Le(u"[A]\r\nx=\xD800\r\n[B]\r\n");
    before += 'z';
    const auto after = WriteProfileString(before, "B", "b", "1");
    ASSERT_TRUE(after);
    std::string expected = Utf16Le(u"[A]\r\nx=\xD800\r\n[B]\r\nb=1\r\n");
    expected += 'z';
    EXPECT_EQ(*after, expected);
}

TEST(IniProfile, WrittenValuesReadBack) {
    std::string file;
    const std::pair<const char*, const char*> writes[] = {
        {"Startup", "1"}, {"CloseType", "0"}, {"Startup", "0"}, {"Path", "C:\\Program Files\\x"}};
    for (const auto& [key, value] : writes) {
        const auto written = WriteProfileString(file, "CONFIG", key, value);
        ASSERT_TRUE(written);
        file = *written;
    }
    EXPECT_EQ(file, "[CONFIG]\r\nStartup=0\r\nCloseType=0\r\nPath=C:\\Program Files\\x\r\n");
    EXPECT_EQ(GetProfileString(file, "Config", "startup"), "0");
    EXPECT_EQ(GetProfileString(file, "config", "closetype"), "0");
}

}  // namespace
