#include <gtest/gtest.h>

#include <string>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

using velquist::ReadIni;
using velquist::WriteIni;

namespace {

class RWIni : public testing::Test {
protected:
    TempFolder folder_;
    std::string config_ = folder_.File("config.ini");
};

TEST_F(RWIni, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(ReadIni("CONFIG", "Startup", config_), "");
    WriteRawFile(config_, "[CONFIG]\r\nStartup=1\r\nEmpty=\r\n");
    EXPECT_EQ(ReadIni("Other", "Startup", config_), "");
    EXPECT_EQ(ReadIni("CONFIG", "CloseType", config_), "");
    EXPECT_EQ(ReadIni("CONFIG", "Empty", config_), "");
    EXPECT_EQ(ReadIni("CONFIG", "Startup", config_), "1");
}

TEST_F(RWIni, FirstWriteCreatesTheFile) {
    WriteIni("CONFIG", "Startup", "1", config_);
    EXPECT_EQ(platform::ReadFileBytes(config_), "[CONFIG]\r\nStartup=1\r\n");
    EXPECT_TRUE(platform::FileExists(config_));
}

TEST_F(RWIni, LongValueComesBackCutTo254) {
    const std::string value(300, 'v');
    WriteIni("CONFIG", "Long", value, config_);
    EXPECT_EQ(ReadIni("CONFIG", "Long", config_), value.substr(0, 254));
}

TEST_F(RWIni, SectionAndFileNamesIgnoreLetterCase) {
    // The start-up writes CONFIG into config.ini; the close button reads Config from Config.ini.
    WriteIni("CONFIG", "Startup", "1", folder_.File("config.ini"));
    WriteIni("Config", "CloseType", "1", folder_.File("Config.ini"));
    EXPECT_EQ(ReadIni("Config", "Startup", folder_.File("Config.ini")), "1");
    EXPECT_EQ(ReadIni("CONFIG", "CloseType", folder_.File("config.ini")), "1");
    EXPECT_EQ(platform::ReadFileBytes(config_), "[CONFIG]\r\nStartup=1\r\nCloseType=1\r\n");
    EXPECT_EQ(folder_.EntryCount(), 1) << "one file, whatever the spelling";
}

TEST_F(RWIni, RewriteKeepsEverythingElse) {
    const std::string before = "; settings\n[Skin]\nName = default\n\n[CONFIG]\nStartup=1\nCloseType=0\n";
    WriteRawFile(config_, before);
    WriteIni("Config", "closetype", "1", config_);
    EXPECT_EQ(platform::ReadFileBytes(config_),
              "; settings\n[Skin]\nName = default\n\n[CONFIG]\nStartup=1\nCloseType=1\n");
}

TEST_F(RWIni, SameValueLeavesTheFileAsItIs) {
    WriteRawFile(config_, "[CONFIG]\nStartup = 1\n");
    WriteIni("CONFIG", "Startup", "1", config_);
    EXPECT_EQ(platform::ReadFileBytes(config_), "[CONFIG]\nStartup = 1\n");
}

TEST_F(RWIni, ChineseTextRoundTrips) {
    const std::string value = "中文 设置";
    if (platform::AnsiToUtf8(platform::Utf8ToAnsi(value)) != value) {
        GTEST_SKIP() << "the system code page has no Chinese characters";
    }
    WriteIni("设置", "名称", value, config_);
    EXPECT_EQ(ReadIni("设置", "名称", config_), value);
    EXPECT_EQ(platform::ReadFileBytes(config_), platform::Utf8ToAnsi("[设置]\r\n名称=" + value + "\r\n"));
}

TEST_F(RWIni, LongChineseValueIsCutAtAWholeCharacter) {
    std::string value;
    for (int i = 0; i < 300; ++i) value += "中";
    if (platform::AnsiToUtf8(platform::Utf8ToAnsi(value)) != value) {
        GTEST_SKIP() << "the system code page has no Chinese characters";
    }
    WriteIni("CONFIG", "Long", "x" + value, config_);
    const std::string read = ReadIni("CONFIG", "Long", config_);
    // Two bytes a character in GBK, three in UTF-8: as many whole characters as fit into 254 bytes.
    const std::size_t charBytes = platform::Utf8ToAnsi("中").size();
    const std::size_t chars = 253 / charBytes;
    EXPECT_EQ(read, "x" + value.substr(0, chars * 3));
}

TEST_F(RWIni, WriteIntoAMissingFolderMakesNothing) {
    const std::string path = folder_.File("missing") + platform::PathSeparator() + "config.ini";
    WriteIni("CONFIG", "Startup", "1", path);
    EXPECT_FALSE(platform::PathExists(path));
    EXPECT_EQ(ReadIni("CONFIG", "Startup", path), "");
}

TEST_F(RWIni, FolderInPlaceOfTheFileIsLeftAlone) {
    ASSERT_TRUE(platform::MakeFolder(config_));
    WriteIni("CONFIG", "Startup", "1", config_);
    EXPECT_FALSE(platform::FileExists(config_));
    EXPECT_TRUE(platform::PathExists(config_));
    EXPECT_EQ(ReadIni("CONFIG", "Startup", config_), "");
}

TEST_F(RWIni, NoTemporaryFileLeftBehind) {
    WriteIni("CONFIG", "Startup", "1", config_);
    WriteIni("CONFIG", "Startup", "0", config_);
    WriteIni("CONFIG", "CloseType", "1", config_);
    EXPECT_EQ(folder_.EntryCount(), 1);
}

TEST(FileServices, FileExistsOnlyForOrdinaryFiles) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    const std::string sub = folder.File("Skin");
    EXPECT_FALSE(platform::FileExists(file));
    EXPECT_FALSE(platform::PathExists(file));
    WriteRawFile(file, "");
    EXPECT_TRUE(platform::FileExists(file)) << "an empty file still exists";
    ASSERT_TRUE(platform::MakeFolder(sub));
    EXPECT_FALSE(platform::FileExists(sub));
    EXPECT_TRUE(platform::PathExists(sub));
    EXPECT_FALSE(platform::MakeFolder(sub)) << "the folder is there already";
}

TEST(FileServices, ExecutableFolderHoldsThisProgram) {
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), platform::PathSeparator());
    EXPECT_TRUE(platform::FileExists(folder + platform::PathSeparator() + "settings_tests" +
                                     std::string(platform::ExeSuffix())));
}

TEST(FileServices, ReplaceFileAtomicallyCreatesAndReplaces) {
    TempFolder folder;
    const std::string file = folder.File("data.bin");
    const std::string binary("a\0b\r\n\xFF", 6);
    ASSERT_TRUE(platform::ReplaceFileAtomically(file, binary));
    EXPECT_EQ(platform::ReadFileBytes(file), binary);
    ASSERT_TRUE(platform::ReplaceFileAtomically(file, ""));
    EXPECT_EQ(platform::ReadFileBytes(file), "");
    EXPECT_EQ(platform::ReadFileBytes(folder.File("missing.bin")), std::nullopt);
}

}  // namespace
