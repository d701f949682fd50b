// The OS layer's file calls in a program folder whose full path is longer than the 260 characters of
// MAX_PATH: the user may install the program anywhere, and the settings, the updater's writability
// probe, its staging and the staging's removal work in that folder, and a program there can be started.
// The table puts the folder just below the shortest limit a Windows call has (248), just past MAX_PATH,
// and far past it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/durablefiles.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/versioninfo.h"
#include "support.h"

using namespace ostest;

namespace {

struct LongFolderCase {
    const char* name;
    std::size_t length;  // characters of the folder's full path, at least
};

// The characters of UTF-8 text as Windows counts them (UTF-16 units; all of these are in the BMP).
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class LongProgramFolder : public ::testing::TestWithParam<LongFolderCase> {
protected:
    void SetUp() override {
        // Levels of 30 bytes in UTF-8 (Chinese characters among them, which the system counts as one each).
        const std::string separator(1, platform::PathSeparator());
        folder_ = temp_.Utf8Path();
        for (int level = 0; Characters(folder_) < GetParam().length; ++level) {
            std::string part = "奥林达-" + std::to_string(level) + "-";
            part.resize(std::max<std::size_t>(part.size(), 30), 'x');
            folder_ += separator + part;
        }
        ASSERT_TRUE(platform::MakeFolders(folder_)) << platform::LastErrorText();
    }

    std::string In(const std::string& name) const { return folder_ + platform::PathSeparator() + name; }

    std::vector<std::string> Entries(const std::string& folder) const {
        std::vector<std::string> names = FolderEntries(folder);
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp_;
    std::string folder_;
};

TEST_P(LongProgramFolder, SettingsFileIsWrittenReplacedAndRead) {
    const std::string config = In("config.ini");
    ASSERT_TRUE(platform::ReplaceFileAtomically(config, "[Main]\r\nUpdateSkin=1\r\n"))
        << platform::LastErrorText();
    ASSERT_TRUE(platform::ReplaceFileAtomically(config, "[Main]\r\nUpdateSkin=0\r\n"))
        << platform::LastErrorText();
    EXPECT_EQ(platform::ReadFileBytes(config).value_or("(unreadable)"), "[Main]\r\nUpdateSkin=0\r\n");
    EXPECT_TRUE(platform::FileExists(config));
    EXPECT_TRUE(platform::PathExists(config));
    // No temporary of the two writes is left beside it.
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"config.ini"});
}

TEST_P(LongProgramFolder, WritabilityProbeAcceptsTheFolderAndLeavesNothing) {
    EXPECT_TRUE(platform::FolderAcceptsNewFiles(folder_)) << platform::LastErrorText();
    EXPECT_TRUE(Entries(folder_).empty());
    EXPECT_FALSE(platform::FolderAcceptsNewFiles(In("missing")));
}

TEST_P(LongProgramFolder, CanonicalFormKeepsTheWholePath) {
    const std::string separator(1, platform::PathSeparator());
    ASSERT_TRUE(platform::ReplaceFileAtomically(In("config.ini"), "x"));
    const std::string expected = platform::CanonicalPath(folder_) + separator + "config.ini";
    EXPECT_GE(expected.size(), GetParam().length);
    // "." and ".." of a long path are worked out as in a short one.
    const std::string roundabout =
        folder_ + separator + "." + separator + "sub" + separator + ".." + separator + "config.ini";
    ASSERT_TRUE(platform::MakeFolder(In("sub"))) << platform::LastErrorText();
    EXPECT_EQ(platform::CanonicalPath(roundabout), expected);
    EXPECT_EQ(platform::CanonicalPath(In("missing.ini")), "");
}

TEST_P(LongProgramFolder, UpdateIsStagedAndMovedIntoPlace) {
    const std::string staging = In(".update-staging");
    ASSERT_TRUE(platform::MakeFolderDurably(staging)) << platform::LastErrorText();
    const std::string staged =
        staging + platform::PathSeparator() + "update" + std::string(platform::ExeSuffix());
    ASSERT_TRUE(platform::ReplaceFileDurably(staged, "new program")) << platform::LastErrorText();
    ASSERT_TRUE(platform::FlushFile(staged)) << platform::LastErrorText();
    const std::string installed = In("update" + std::string(platform::ExeSuffix()));
    ASSERT_TRUE(platform::ReplaceFileDurably(installed, "old program")) << platform::LastErrorText();
    ASSERT_TRUE(platform::MoveDurably(staged, installed)) << platform::LastErrorText();
    EXPECT_EQ(platform::ReadFileBytes(installed).value_or("(unreadable)"), "new program");
    EXPECT_TRUE(Entries(staging).empty());
}

TEST_P(LongProgramFolder, ProgramThereHasItsVersionRead) {
    const std::string program = In("Velquist" + std::string(platform::ExeSuffix()));
    CopyHelper(AnyLengthPath(program));
    const auto record = platform::ReadFixedFileInfo(program);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, platform::ReadFixedFileInfo(Str(HelperPath())));
}

TEST_P(LongProgramFolder, TreeIsListedAndRemovedWholeAndNothingBesideIt) {
    const std::string separator(1, platform::PathSeparator());
    const std::string staging = In(".update-staging");
    // The levels below take the paths inside further past the folder's own length.
    std::string deep = staging + separator + "files";
    for (const char* level :
         {"Skin", "default-皮肤-a-level-with-a-long-name", "images-a-level-with-a-long-name"})
        deep += separator + level;
    ASSERT_TRUE(platform::MakeFolders(deep)) << platform::LastErrorText();
    ASSERT_TRUE(platform::MakeFolders(staging + separator + "backup")) << platform::LastErrorText();
    const std::string readOnly = staging + separator + "files" + separator + "Velquist.exe.part";
    for (const std::string& file : {staging + separator + "journal", deep + separator + "Skin.ini", readOnly})
        ASSERT_TRUE(platform::ReplaceFileAtomically(file, "staged")) << platform::LastErrorText();
    fs::permissions(AnyLengthPath(readOnly),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(platform::ReplaceFileAtomically(In("config.ini"), "[Main]\r\n"));

    std::vector<std::string> files =
        platform::FilesUnder(staging).value_or(std::vector<std::string>{"(unlisted)"});
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{staging + separator + "journal", deep + separator + "Skin.ini",
                                      readOnly};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    EXPECT_TRUE(platform::RemoveTree(staging)) << platform::LastErrorText();
    EXPECT_FALSE(platform::FilesUnder(staging));
    EXPECT_FALSE(platform::PathExists(staging));
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"config.ini"});
    // What is not there is gone already; a single file goes like a folder.
    EXPECT_TRUE(platform::RemoveTree(staging)) << platform::LastErrorText();
    EXPECT_TRUE(platform::RemoveTree(In("config.ini"))) << platform::LastErrorText();
    EXPECT_TRUE(Entries(folder_).empty());
}

TEST_P(LongProgramFolder, ProgramThereIsStartedByItsStartableForm) {
    const std::string program = In("Velquist" + std::string(platform::ExeSuffix()));
    CopyHelper(AnyLengthPath(program));
    const std::string startable = platform::StartablePath(program);
    ASSERT_FALSE(startable.empty()) << platform::LastErrorText();
    EXPECT_EQ(platform::CanonicalPath(startable), platform::CanonicalPath(program));
    const std::string startFolder = platform::StartablePath(folder_);
    ASSERT_FALSE(startFolder.empty()) << platform::LastErrorText();
    EXPECT_EQ(platform::CanonicalPath(startFolder), platform::CanonicalPath(folder_));

    std::optional<ChildProcess> child = ChildProcess::Start(U8(startable));
    ASSERT_TRUE(child) << "not started by " << startable;
    const platform::ProcessHandle started = platform::ProcessHandle::OpenForTerminate(child->pid());
    ASSERT_TRUE(started);
    EXPECT_EQ(started.ImagePath(), platform::CanonicalPath(program));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongProgramFolder,
                         ::testing::Values(LongFolderCase{"BelowTheFolderLimit", 230},
                                           LongFolderCase{"PastMaxPath", 300},
                                           LongFolderCase{"FarPastMaxPath", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
