#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"
#include "platform/win32/textconv.h"

namespace {

DWORD Attributes(const std::string& path) { return GetFileAttributesW(platform::win::Widen(path).c_str()); }

// Sets attributes, or skips the test where the file system cannot keep them (Wine on some Linux folders).
bool SetAttributesOrSkip(const std::string& path, DWORD attributes) {
    constexpr DWORD kChecked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(platform::win::Widen(path).c_str(), attributes)) return false;
    const DWORD now = Attributes(path);
    return now != INVALID_FILE_ATTRIBUTES && (now & kChecked) == (attributes & kChecked);
}

struct AttributeCase {
    const char* why;
    DWORD attributes;
    bool exists;
};

class FileExistsAttributes : public testing::TestWithParam<AttributeCase> {};

TEST_P(FileExistsAttributes, OnlyOrdinaryFilesCount) {
    const AttributeCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\r\nStartup=1\r\n");
    if (!SetAttributesOrSkip(file, c.attributes)) GTEST_SKIP() << "file system keeps no such attribute";
    EXPECT_EQ(platform::FileExists(file), c.exists) << c.why;
    EXPECT_EQ(velquist::ReadIni("CONFIG", "Startup", file), "1") << "reading ignores the attributes";
}

INSTANTIATE_TEST_SUITE_P(Win32, FileExistsAttributes,
                         testing::Values(AttributeCase{"normal", FILE_ATTRIBUTE_NORMAL, true},
                                         AttributeCase{"read-only", FILE_ATTRIBUTE_READONLY, true},
                                         AttributeCase{"archive", FILE_ATTRIBUTE_ARCHIVE, true},
                                         AttributeCase{"hidden", FILE_ATTRIBUTE_HIDDEN, false},
                                         AttributeCase{"system", FILE_ATTRIBUTE_SYSTEM, false},
                                         AttributeCase{"hidden and read-only",
                                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
                                                       false}),
                         [](const testing::TestParamInfo<AttributeCase>& info) {
                             std::string name = info.param.why;
                             for (char& ch : name) {
                                 if (ch == ' ' || ch == '-') ch = '_';
                             }
                             return name;
                         });

TEST(Win32FileExists, WildcardsFindNothing) {
    TempFolder folder;
    WriteRawFile(folder.File("config.ini"), "");
    EXPECT_TRUE(platform::FileExists(folder.File("CONFIG.INI")));
    EXPECT_FALSE(platform::FileExists(folder.File("*.ini")));
    EXPECT_FALSE(platform::FileExists(folder.File("config.in?")));
}

TEST(Win32WriteIni, HiddenFileStaysHidden) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    if (!SetAttributesOrSkip(file, FILE_ATTRIBUTE_HIDDEN)) GTEST_SKIP() << "file system keeps no hidden flag";
    velquist::WriteIni("Config", "CloseType", "1", folder.File("Config.ini"));
    EXPECT_EQ(velquist::ReadIni("CONFIG", "CloseType", file), "1");
    EXPECT_NE(Attributes(file) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(platform::FileExists(file));
    EXPECT_EQ(folder.EntryCount(), 1);
}

TEST(Win32WriteIni, ReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\r\nStartup=1\r\n");
    if (!SetAttributesOrSkip(file, FILE_ATTRIBUTE_READONLY))
        GTEST_SKIP() << "file system keeps no read-only flag";
    velquist::WriteIni("CONFIG", "Startup", "0", file);
    EXPECT_EQ(velquist::ReadIni("CONFIG", "Startup", file), "1");
    EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file left behind";
    SetFileAttributesW(platform::win::Widen(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
