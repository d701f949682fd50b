/*
 * Exercises the staged update in a temporary program folder: Begin opens staging, Add checks a
 * listed path and gives a folder to download into, and Commit moves the staged files in or puts
 * everything back. The fixture lays out an old client, a skin file and a file named "taken" where
 * a folder could be asked for, and most tests compare whole trees before and after. The last test
 * commits over the test's own running executable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FolderTree.h"
#include "StagedUpdate.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace fs = std::filesystem;
using updater::StagedUpdate;

namespace {

class StagedUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.path() / "Skin/default");
        WriteRawFile(folder_.File("Velquist.exe"), "old client");
        WriteRawFile(folder_.File("Skin/default/Skin.ini"), "old skin");
        WriteRawFile(folder_.File("taken"), "a file where a folder is wanted");
    }

    // What the download control does: saves the bytes in the folder it was given.
    static void Download(const StagedUpdate::Staged& staged, const std::string& name,
                         const std::string& bytes) {
        // A failing ASSERT returns only from this helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(staged.status, StagedUpdate::Status::Ready);
        // The file is saved under its bare name inside the folder Add gave, not under the entry's
        // full path.
        WriteRawFile(Str(U8(staged.folder) / U8(name)), bytes);
    }

    TempFolder folder_;
};

TEST_F(StagedUpdateTest, CommitReplacesEveryFileAndRemovesTheStaging) {
    StagedUpdate update(folder_.Utf8Path());
    ASSERT_TRUE(update.Begin());
    Download(update.Add("Velquist.exe"), "Velquist.exe", "new client");
    Download(update.Add("Skin/default/Skin.ini"), "Skin.ini", "new skin");
    Download(update.Add("fresh/readme.txt"), "readme.txt", "one level made");
    EXPECT_EQ(ReadAll(folder_.path() / "Velquist.exe"), "old client") << "nothing moves before the commit";
    ASSERT_TRUE(update.Commit());
    EXPECT_EQ(ReadAll(folder_.path() / "Velquist.exe"), "new client");
    EXPECT_EQ(ReadAll(folder_.path() / "Skin/default/Skin.ini"), "new skin");
    EXPECT_EQ(ReadAll(folder_.path() / "fresh/readme.txt"), "one level made");
    EXPECT_FALSE(fs::exists(folder_.path() / StagedUpdate::kStagingName));
}

TEST_F(StagedUpdateTest, FailedCommitPutsEveryInstalledFileBack) {
    const auto before = ReadFolderTree(folder_.path());
    StagedUpdate update(folder_.Utf8Path());
    ASSERT_TRUE(update.Begin());
    Download(update.Add("Velquist.exe"), "Velquist.exe", "new client");
    Download(update.Add("fresh/readme.txt"), "readme.txt", "new");
    // Listed but never arrived: the commit must undo the two moves and the new folder.
    ASSERT_EQ(update.Add("Skin/default/Skin.ini").status, StagedUpdate::Status::Ready);
    EXPECT_FALSE(update.Commit());
    EXPECT_EQ(ReadFolderTree(folder_.path()), before);
}

TEST_F(StagedUpdateTest, DiscardLeavesTheProgramFolderAsItWas) {
    const auto before = ReadFolderTree(folder_.path());
    {
        StagedUpdate update(folder_.Utf8Path());
        ASSERT_TRUE(update.Begin());
        Download(update.Add("Velquist.exe"), "Velquist.exe", "half");
    }  // going away without a commit discards
    EXPECT_EQ(ReadFolderTree(folder_.path()), before);
}

TEST_F(StagedUpdateTest, OnlyTheLastFolderLevelIsMade) {
    StagedUpdate update(folder_.Utf8Path());
    ASSERT_TRUE(update.Begin());
    EXPECT_EQ(update.Add("two/missing/levels.txt").status, StagedUpdate::Status::FolderUnavailable);
    EXPECT_EQ(update.Add("taken/x.txt").status, StagedUpdate::Status::FolderUnavailable)
        << "the folder's name belongs to a file";
    EXPECT_EQ(update.Add("one/x.txt").status, StagedUpdate::Status::Ready);
    // This row relies on the row before having made "one", so the rows cannot be reordered.
    EXPECT_EQ(update.Add("one/two/y.txt").status, StagedUpdate::Status::Ready)
        << "its parent is made by the entry before";
    // An empty entry is passed over, while a path climbing out with ".." is refused.
    EXPECT_EQ(update.Add("").status, StagedUpdate::Status::Skipped);
    EXPECT_EQ(update.Add("../x").status, StagedUpdate::Status::Unsafe);
}

TEST_F(StagedUpdateTest, AFolderLinkedOutsideIsRefused) {
    const TempFolder outside;
    std::error_code ec;
    // The error_code form reports failure instead of throwing, so the test can skip where links
    // cannot be made.
    fs::create_directory_symlink(outside.path(), folder_.path() / "link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    StagedUpdate update(folder_.Utf8Path());
    ASSERT_TRUE(update.Begin());
    EXPECT_EQ(update.Add("link/evil.txt").status, StagedUpdate::Status::Unsafe);
    // The link's target lies outside, so "link" does not resolve inside, while a plain subfolder
    // does.
    EXPECT_FALSE(updater::ResolvesInside(folder_.Utf8Path(), "link"));
    EXPECT_TRUE(updater::ResolvesInside(folder_.Utf8Path(), "Skin/default"));
}

}  // namespace

namespace {

// The updater may be listed itself: its running image is renamed aside (Windows cannot overwrite it) and
// the new file takes its place. This test replaces its own executable with an identical copy.
TEST(StagedUpdateSelf, ReplacesTheRunningExecutable) {
    const std::string folder = platform::ExecutableFolder();
    const fs::path self = U8(folder) / SELF;
    // The copy written back is byte for byte the running file, so later tests run the same
    // program.
    const std::string bytes = ReadAll(self);
    ASSERT_FALSE(bytes.empty());
    StagedUpdate update(folder);
    ASSERT_TRUE(update.Begin());
    const auto staged = update.Add(SELF);
    ASSERT_EQ(staged.status, StagedUpdate::Status::Ready);
    WriteRawFile(Str(U8(staged.folder) / SELF), bytes);
    ASSERT_TRUE(update.Commit());
    EXPECT_EQ(ReadAll(self), bytes);
}

}  // namespace
