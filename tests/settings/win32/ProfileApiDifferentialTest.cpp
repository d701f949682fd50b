// Our reader and writer against the system's own profile calls (under Wine in the cross build). Only cases
// where Wine behaves as Windows does are compared here: no comment keys, no section lines without ']' or
// with a second ']', no tabs around passed names, no UTF-8 mark, and no byte-for-byte comparison of files
// that Wine rewrote (it drops blank lines and comments).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

struct Query {
    std::string section;
    std::string key;
};

// GetPrivateProfileStringA as ReadIni calls it, its result back in UTF-8.
std::string SystemRead(const Query& q, const std::string& file) {
    char buffer[255] = {};
    const std::string section = platform::Utf8ToAnsi(q.section);
    const std::string key = platform::Utf8ToAnsi(q.key);
    const DWORD copied = GetPrivateProfileStringA(section.c_str(), key.c_str(), nullptr, buffer,
                                                  sizeof buffer, platform::Utf8ToAnsi(file).c_str());
    return platform::AnsiToUtf8(std::string_view(buffer, copied));
}

void SystemWrite(const std::optional<std::string>& section, const std::optional<std::string>& key,
                 const std::optional<std::string>& value, const std::string& file) {
    auto ansi = [](const std::optional<std::string>& s) {
        return s ? std::optional<std::string>(platform::Utf8ToAnsi(*s)) : std::nullopt;
    };
    const auto a = ansi(section), k = ansi(key), v = ansi(value);
    WritePrivateProfileStringA(a ? a->c_str() : nullptr, k ? k->c_str() : nullptr, v ? v->c_str() : nullptr,
                               platform::Utf8ToAnsi(file).c_str());
}

struct Write {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

struct DiffCase {
    const char* name;
    std::string initial;  // file content before the writes; empty: no file
    std::vector<Write> writes;
    std::vector<Query> queries;
};

const std::string kLong(300, 'L');

std::vector<DiffCase> Cases() {
    const std::vector<Query> config = {{"CONFIG", "Startup"},
                                       {"Config", "startup"},
                                       {"config", "CloseType"},
                                       {"CONFIG", "Missing"},
                                       {"Other", "Startup"},
                                       {"Other", "x"},
                                       {"A", "a"},
                                       {"A", "b"},
                                       {"B", "b"},
                                       {" CONFIG ", " Startup "}};
    return {
        {"first_run", "", {{"CONFIG", "Startup", "1"}}, config},
        {"startup_then_close_type",
         "",
         {{"CONFIG", "Startup", "1"}, {"Config", "CloseType", "0"}, {"config", "STARTUP", "0"}},
         config},
        {"values_with_spaces_quotes_and_equals",
         "",
         {{"A", "a", "  padded  "}, {"A", "b", "\"quoted value\""}, {"B", "b", "x=y;z"}, {"Other", "x", ""}},
         config},
        {"long_value", "", {{"A", "a", kLong}, {"A", "b", std::string(254, 'b')}}, config},
        {"chinese", "", {{"设置", "名称", "中文"}, {"A", "a", "路径\\程序"}}, {{"设置", "名称"}, {"A", "a"}}},
        {"existing_file_lf_and_spacing",
         "[Other]\nx = 1\n[CONFIG]\n  Startup = 0  \nCloseType=1\n",
         {{"CONFIG", "Startup", "1"}, {"B", "b", "2"}},
         config},
        {"existing_file_cr_only", "[A]\ra=1\rb = 'q'\r", {{"A", "c", "3"}}, config},
        {"key_without_equals", "[A]\r\na\r\nb=2\r\n", {{"B", "b", "1"}}, config},
        {"first_equals_splits", "[A]\r\na = x = y\r\n", {}, config},
        {"deletes",
         "[A]\r\na=1\r\nb=2\r\n[B]\r\nb=3\r\n[CONFIG]\r\nStartup=1\r\n",
         {{"A", "a", std::nullopt}, {"B", std::nullopt, std::nullopt}},
         config},
        {"names_trimmed_of_spaces", "", {{"  A  ", "  a  ", "v"}}, config},
        {"first_of_duplicates_wins", "[A]\r\na=1\r\nA=2\r\n[a]\r\nb=3\r\n", {{"B", "b", "1"}}, config},
        {"quotes", "[A]\r\na=\" q \"\r\nb='x'\r\n[B]\r\nb=\"y'\r\n", {{"Other", "x", "\"\""}}, config},
        {"unicode_file",
         Utf16Le(u"[A]\r\na=\u4E2D\u6587\r\n"),
         {{"A", "b", "值"}, {"设置", "名称", "中文"}},
         {{"A", "a"}, {"a", "B"}, {"设置", "名称"}, {"A", "c"}}},
        {"white_space_in_the_file", " [ A ] \r\n\t a\t=\t1 \t\r\n\v\f\r\nb\f=\v2\r\n", {}, config},
    };
}

class ProfileApiDifferential : public testing::TestWithParam<DiffCase> {};

// What our writer wrote reads the same through the system's reader as through ours.
TEST_P(ProfileApiDifferential, OurFileReadsTheSameThroughTheSystem) {
    const DiffCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.File("ours.ini");
    if (!c.initial.empty()) WriteRawFile(file, c.initial);
    for (const Write& w : c.writes) {
        if (w.key && w.value) {
            velquist::WriteIni(w.section, *w.key, *w.value, file);
        } else {
            // Deletion is no operation of the programs; write the system's way to get the same file.
            SystemWrite(w.section, w.key, w.value, file);
        }
    }
    for (const Query& q : c.queries) {
        EXPECT_EQ(velquist::ReadIni(q.section, q.key, file), SystemRead(q, file))
            << "[" << q.section << "] " << q.key;
    }
}

// What the system's writer wrote reads the same through ours, and our writer picks up where it left off.
TEST_P(ProfileApiDifferential, SystemFileReadsTheSameThroughOurs) {
    const DiffCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.File("system.ini");
    if (!c.initial.empty()) WriteRawFile(file, c.initial);
    for (const Write& w : c.writes) SystemWrite(w.section, w.key, w.value, file);
    for (const Query& q : c.queries) {
        EXPECT_EQ(velquist::ReadIni(q.section, q.key, file), SystemRead(q, file))
            << "[" << q.section << "] " << q.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Win32, ProfileApiDifferential, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DiffCase>& info) {
                             return std::string(info.param.name);
                         });

// Files built from nothing by new sections and keys come out byte for byte as the system writes them.
TEST(ProfileApiDifferentialBytes, NewFileMatchesTheSystemWriter) {
    TempFolder folder;
    const std::string ours = folder.File("ours.ini");
    const std::string theirs = folder.File("theirs.ini");
    const Write writes[] = {{"CONFIG", "Startup", "1"},
                            {"Config", "CloseType", "0"},
                            {"Skin", "Name", "default"},
                            {"CONFIG", "Startup", "0"},
                            {"config", "Extra", ""}};
    for (const Write& w : writes) {
        velquist::WriteIni(w.section, *w.key, *w.value, ours);
        SystemWrite(w.section, w.key, w.value, theirs);
    }
    EXPECT_EQ(platform::ReadFileBytes(ours), platform::ReadFileBytes(theirs));
}

}  // namespace
