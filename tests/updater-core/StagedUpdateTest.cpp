#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "StagedUpdate.h"
#include "platform/paths.h"

namespace fs = std::filesystem;
using updater::CheckEntry;
using updater::EntryCheck;
using updater::StagedUpdate;

namespace {

TEST(CheckEntry, RefusesEverythingThatLeavesTheProgramFolder) {
    const struct {
        const char* entry;
        EntryCheck expected;
    } cases[] = {
        {"Velquist.exe", EntryCheck::Ok},
        {"Skin/default/Skin.ini", EntryCheck::Ok},
        {"a/./b.txt", EntryCheck::Ok},
        {"..name.txt", EntryCheck::Ok},
        {"", EntryCheck::Empty},
        {"/etc/passwd", EntryCheck::Unsafe},
        {"C:/Windows/x.dll", EntryCheck::Unsafe},
        {"file.txt:stream", EntryCheck::Unsafe},
        {"../outside.txt", EntryCheck::Unsafe},
        {"Skin/../../outside.txt", EntryCheck::Unsafe},
        {"Skin/..", EntryCheck::Unsafe},
        {"Skin/", EntryCheck::Unsafe},
        {".", EntryCheck::Unsafe},
        {".update-staging/x", EntryCheck::Unsafe},
        {"./.update-staging/files/x", EntryCheck::Unsafe},
        {".//.update-staging/files/x", EntryCheck::Unsafe},
        {".UPDATE-STAGING/files/x", EntryCheck::Unsafe},
        {".update-staging./files/x", EntryCheck::Unsafe},
        {".update-staging /files/x", EntryCheck::Unsafe},
        {"Skin/.update-staging/x", EntryCheck::Ok},
        {"Skin./x", EntryCheck::Unsafe},
        {"Skin/x.", EntryCheck::Unsafe},
        {"Skin /x", EntryCheck::Unsafe},
        {"...", EntryCheck::Unsafe},
        {"a\x01"
         "b",
         EntryCheck::Unsafe},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckEntry(c.entry), c.expected) << '"' << c.entry << '"';
    }
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string U8(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

class StagedUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("vq-staged-" + std::to_string(random()));
        fs::create_directories(folder_);
        Write(folder_ / "Velquist.exe", "old client");
        Write(folder_ / "Skin/default/Skin.ini", "old skin");
        Write(folder_ / "taken", "a file where a folder is wanted");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Path -> content of every file and folder below the program folder.
    std::map<std::string, std::string> Tree() const {
        std::map<std::string, std::string> tree;
        for (const auto& item : fs::recursive_directory_iterator(folder_)) {
            const auto rel = U8(item.path().lexically_relative(folder_));
            tree[rel] = item.is_directory() ? std::string("<dir>") : Slurp(item.path());
        }
        return tree;
    }

    // What the download control does: saves the bytes in the folder it was given.
    static void Download(const StagedUpdate::Staged& staged, const std::string& name,
                         const std::string& bytes) {
        ASSERT_EQ(staged.status, StagedUpdate::Status::Ready);
        Write(fs::path(std::u8string(staged.folder.begin(), staged.folder.end())) / name, bytes);
    }

    fs::path folder_;
};

TEST_F(StagedUpdateTest, CommitReplacesEveryFileAndRemovesTheStaging) {
    StagedUpdate update(U8(folder_));
    ASSERT_TRUE(update.Begin());
    Download(update.Add("Velquist.exe"), "Velquist.exe", "new client");
    Download(update.Add("Skin/default/Skin.ini"), "Skin.ini", "new skin");
    Download(update.Add("fresh/readme.txt"), "readme.txt", "one level made");
    EXPECT_EQ(Slurp(folder_ / "Velquist.exe"), "old client") << "nothing moves before the commit";
    ASSERT_TRUE(update.Commit());
    EXPECT_EQ(Slurp(folder_ / "Velquist.exe"), "new client");
    EXPECT_EQ(Slurp(folder_ / "Skin/default/Skin.ini"), "new skin");
    EXPECT_EQ(Slurp(folder_ / "fresh/readme.txt"), "one level made");
    EXPECT_FALSE(fs::exists(folder_ / StagedUpdate::kStagingName));
}

TEST_F(StagedUpdateTest, FailedCommitPutsEveryInstalledFileBack) {
    const auto before = Tree();
    StagedUpdate update(U8(folder_));
    ASSERT_TRUE(update.Begin());
    Download(update.Add("Velquist.exe"), "Velquist.exe", "new client");
    Download(update.Add("fresh/readme.txt"), "readme.txt", "new");
    // Listed but never arrived: the commit must undo the two moves and the new folder.
    ASSERT_EQ(update.Add("Skin/default/Skin.ini").status, StagedUpdate::Status::Ready);
    EXPECT_FALSE(update.Commit());
    EXPECT_EQ(Tree(), before);
}

TEST_F(StagedUpdateTest, DiscardLeavesTheProgramFolderAsItWas) {
    const auto before = Tree();
    {
        StagedUpdate update(U8(folder_));
        ASSERT_TRUE(update.Begin());
        Download(update.Add("Velquist.exe"), "Velquist.exe", "half");
    }  // going away without a commit discards
    EXPECT_EQ(Tree(), before);
}

TEST_F(StagedUpdateTest, OnlyTheLastFolderLevelIsMade) {
    StagedUpdate update(U8(folder_));
    ASSERT_TRUE(update.Begin());
    EXPECT_EQ(update.Add("two/missing/levels.txt").status, StagedUpdate::Status::FolderUnavailable);
    EXPECT_EQ(update.Add("taken/x.txt").status, StagedUpdate::Status::FolderUnavailable)
        << "the folder's name belongs to a file";
    EXPECT_EQ(update.Add("one/x.txt").status, StagedUpdate::Status::Ready);
    EXPECT_EQ(update.Add("one/two/y.txt").status, StagedUpdate::Status::Ready)
        << "its parent is made by the entry before";
    EXPECT_EQ(update.Add("").status, StagedUpdate::Status::Skipped);
    EXPECT_EQ(update.Add("../x").status, StagedUpdate::Status::Unsafe);
}

TEST_F(StagedUpdateTest, AFolderLinkedOutsideIsRefused) {
    const fs::path outside = folder_.string() + "-outside";
    fs::create_directories(outside);
    std::error_code ec;
    fs::create_directory_symlink(outside, folder_ / "link", ec);
    if (ec) {
        fs::remove_all(outside);
        GTEST_SKIP() << "no symbolic links here";
    }
    StagedUpdate update(U8(folder_));
    ASSERT_TRUE(update.Begin());
    EXPECT_EQ(update.Add("link/evil.txt").status, StagedUpdate::Status::Unsafe);
    EXPECT_FALSE(updater::ResolvesInside(U8(folder_), "link"));
    EXPECT_TRUE(updater::ResolvesInside(U8(folder_), "Skin/default"));
    fs::remove_all(outside);
}

}  // namespace

namespace {

// The updater may be listed itself: its running image is renamed aside (Windows cannot overwrite it) and
// the new file takes its place. This test replaces its own executable with an identical copy.
TEST(StagedUpdateSelf, ReplacesTheRunningExecutable) {
    const std::string folder = platform::ExecutableFolder();
    const fs::path self = fs::path(std::u8string(folder.begin(), folder.end())) / SELF;
    const std::string bytes = Slurp(self);
    ASSERT_FALSE(bytes.empty());
    StagedUpdate update(folder);
    ASSERT_TRUE(update.Begin());
    const auto staged = update.Add(SELF);
    ASSERT_EQ(staged.status, StagedUpdate::Status::Ready);
    Write(fs::path(std::u8string(staged.folder.begin(), staged.folder.end())) / SELF, bytes);
    ASSERT_TRUE(update.Commit());
    EXPECT_EQ(Slurp(self), bytes);
}

}  // namespace
