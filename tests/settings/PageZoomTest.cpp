// The page zoom in config.ini: what each stored text reads as, and how a stored zoom lands in the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ClientSettings.h"
#include "Environment.h"
#include "ProgramPaths.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

using velquist::ClientSettings;

namespace {

// A program folder of its own and no per-user copy (on Windows, the per-user copy the user profile may hold
// is put back afterwards).
class PageZoom : public testing::Test {
protected:
    void SetUp() override {
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = saved;
        SetEnv("XDG_CONFIG_HOME", userFolder_.Utf8Path());
        velquist::SetProgramFolder(programFolder_.Utf8Path());
        config_ = velquist::ConfigIniPath();
        if (platform::FileExists(config_)) savedConfig_ = ReadAll(U8(config_));
    }
    void TearDown() override {
        if (savedConfig_) WriteRawFile(config_, *savedConfig_);
        velquist::SetProgramFolder({});
        if (savedConfigHome_) {
            SetEnv("XDG_CONFIG_HOME", *savedConfigHome_);
        } else {
            UnsetEnv("XDG_CONFIG_HOME");
        }
    }

    TempFolder programFolder_, userFolder_;
    std::string config_;
    std::optional<std::string> savedConfig_, savedConfigHome_;
};

struct StoredCase {
    const char* name;
    const char* file;
    int percent;
};

class PageZoomRead : public PageZoom, public testing::WithParamInterface<StoredCase> {};

TEST_P(PageZoomRead, StoredTextReadsAsItsPercentOrAsHundred) {
    WriteRawFile(config_, GetParam().file);
    EXPECT_EQ(ClientSettings::pageZoomPercent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageZoomRead,
    testing::Values(StoredCase{"EmptyFile", "", 100}, StoredCase{"NoKey", "[CONFIG]\r\nStartup=1\r\n", 100},
                    StoredCase{"Stored", "[CONFIG]\r\nStartup=1\r\nPageZoom=125\r\n", 125},
                    StoredCase{"SectionInAnyCase", "[config]\r\npagezoom=150\r\n", 150},
                    StoredCase{"Smallest", "[Config]\r\nPageZoom=25\r\n", 25},
                    StoredCase{"Largest", "[Config]\r\nPageZoom=500\r\n", 500},
                    StoredCase{"BelowRange", "[Config]\r\nPageZoom=24\r\n", 100},
                    StoredCase{"AboveRange", "[Config]\r\nPageZoom=501\r\n", 100},
                    StoredCase{"Zero", "[Config]\r\nPageZoom=0\r\n", 100},
                    StoredCase{"Negative", "[Config]\r\nPageZoom=-150\r\n", 100},
                    StoredCase{"Fraction", "[Config]\r\nPageZoom=1.5\r\n", 100},
                    StoredCase{"PercentSign", "[Config]\r\nPageZoom=150%\r\n", 100},
                    StoredCase{"Word", "[Config]\r\nPageZoom=large\r\n", 100},
                    StoredCase{"Empty", "[Config]\r\nPageZoom=\r\n", 100},
                    StoredCase{"TooLongANumber", "[Config]\r\nPageZoom=99999999999999999999150\r\n", 100},
                    StoredCase{"SpacesAroundAsTheReaderTrimsThem", "[Config]\r\nPageZoom =  150  \r\n", 150},
                    StoredCase{"QuotedAsTheReaderUnquotes", "[Config]\r\nPageZoom=\"150\"\r\n", 150},
                    StoredCase{"FirstOfTwoKeys", "[Config]\r\nPageZoom=x\r\nPageZoom=150\r\n", 100},
                    StoredCase{"CommentedOut", "[Config]\r\n;PageZoom=150\r\n", 100},
                    StoredCase{"OtherSection", "[Zoom]\r\nPageZoom=150\r\n", 100}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    const char* before;
    int percent;
    const char* after;
};

class PageZoomWrite : public PageZoom, public testing::WithParamInterface<WriteCase> {};

// The key goes into the client's section after its last key; every other line stays as it was, so the
// settings the rest of the program reads are untouched.
TEST_P(PageZoomWrite, StoredBesideTheOtherSettings) {
    if (*GetParam().before != '\0') WriteRawFile(config_, GetParam().before);
    EXPECT_TRUE(ClientSettings::setPageZoomPercent(GetParam().percent));
    EXPECT_EQ(ReadAll(U8(config_)), GetParam().after);
    EXPECT_EQ(ClientSettings::pageZoomPercent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageZoomWrite,
    testing::Values(
        WriteCase{"NewFile", "", 110, "[Config]\r\nPageZoom=110\r\n"},
        WriteCase{"AfterTheOtherKeys",
                  "[CONFIG]\r\nStartup=1\r\n; note\r\nCloseType=0\r\n\r\n[Other]\r\nx=1\r\n", 121,
                  "[CONFIG]\r\nStartup=1\r\n; note\r\nCloseType=0\r\nPageZoom=121\r\n\r\n[Other]\r\nx=1\r\n"},
        WriteCase{"ReplacesInPlace", "[Config]\r\nPageZoom=150\r\nCloseType=1\r\n", 25,
                  "[Config]\r\nPageZoom=25\r\nCloseType=1\r\n"},
        WriteCase{"ReplacesGarbage", "[Config]\r\nPageZoom=big\r\n", 500, "[Config]\r\nPageZoom=500\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(PageZoom, OtherSettingsReadAsBefore) {
    WriteRawFile(config_, "[CONFIG]\r\nStartup=1\r\nCloseType=1\r\n");
    ASSERT_TRUE(ClientSettings::setPageZoomPercent(200));
    EXPECT_TRUE(ClientSettings::startupEnabled());
    EXPECT_EQ(ClientSettings::closeChoice(), ClientSettings::CloseChoice::Exit);
}

}  // namespace
