#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "StagedUpdate.h"
#include "StagedUpdateCrashList.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string U8(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

Tree ReadTree(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        tree[U8(item.path().lexically_relative(root).generic_u8string())] =
            item.is_directory() ? std::string("<dir>") : Slurp(item.path());
    }
    return tree;
}

const Tree kOld = {
    {"Velquist.exe", "old client"}, {"update.exe", "old updater"},         {"Skin", "<dir>"},
    {"Skin/default", "<dir>"},      {"Skin/default/Skin.ini", "old skin"},
};

Tree NewTree() {
    Tree tree = kOld;
    tree["fresh"] = "<dir>";
    for (const auto& file : crashlist::kFiles) tree[file.entry] = file.content;
    return tree;
}

// Taken at start: a later test replaces this executable, after which the system names it by its backup.
const std::string kHere = platform::ExecutableFolder();

// The helper, beside this test's executable; its exit code (0: committed, 3: commit failed, other: died).
int RunHelper(const fs::path& folder, const std::string& mode, int step) {
    const std::string helper = kHere + platform::PathSeparator() + HELPER;
    const std::string command =
        "\"" + helper + "\" \"" + U8(folder) + "\" " + mode + " " + std::to_string(step);
#ifdef _WIN32
    return std::system(("\"" + command + "\"").c_str());
#else
    const int status = std::system(("exec " + command).c_str());  // no shell to report the kill
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

class StagedUpdateCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("vq-crash-" + std::to_string(random()));
        Reset();
    }
    void TearDown() override { fs::remove_all(folder_); }
    void Reset() {
        fs::remove_all(folder_);
        for (const auto& [path, content] : kOld) {
            if (content == "<dir>") {
                fs::create_directories(folder_ / path);
            } else {
                std::ofstream(folder_ / path, std::ios::binary) << content;
            }
        }
    }

    fs::path folder_;
};

// Killed at every change the commit makes in turn: the next run finds the program folder old or new as a
// whole, never a mix, and no staging folder. Before the journal is written nothing has moved and the old
// files stay; once it is written the commit is finished.
TEST_F(StagedUpdateCrashTest, KilledCommitIsFinishedOrUndoneByTheNextRun) {
    const Tree fresh = NewTree();
    int deaths = 0;
    for (int step = 0; step < 100; ++step) {
        Reset();
        const int code = RunHelper(folder_, "commit", step);
        if (code == 0) {
            EXPECT_EQ(ReadTree(folder_), fresh) << "a commit that ran to its end";
            break;
        }
        ASSERT_NE(code, 3) << "step " << step;
        ++deaths;
        const auto recovery = updater::RecoverInterruptedUpdate(U8(folder_));
        if (step == 0) {
            EXPECT_EQ(recovery, updater::Recovery::Cleared);
            EXPECT_EQ(ReadTree(folder_), kOld) << "killed before the journal";
        } else {
            EXPECT_EQ(recovery, updater::Recovery::RolledForward) << "step " << step;
            EXPECT_EQ(ReadTree(folder_), fresh) << "killed before change " << step;
        }
    }
    EXPECT_GT(deaths, 10) << "the commit makes a change per file and folder";
}

// A commit that fails on its way undoes itself; killed anywhere in that, the next run undoes the rest.
TEST_F(StagedUpdateCrashTest, KilledRollBackIsCompletedByTheNextRun) {
    Tree expected = kOld;
    expected[crashlist::kObstacle] = "not ours";
    for (int step = 1; step < 100; ++step) {
        Reset();
        const int code = RunHelper(folder_, "obstacle", step);
        if (code == 3) {
            EXPECT_EQ(ReadTree(folder_), expected) << "a failed commit that ran to its end";
            break;
        }
        ASSERT_NE(code, 0) << "step " << step;
        const auto recovery = updater::RecoverInterruptedUpdate(U8(folder_));
        EXPECT_EQ(recovery, updater::Recovery::RolledBack) << "step " << step;
        EXPECT_EQ(ReadTree(folder_), expected) << "killed before change " << step;
    }
}

TEST_F(StagedUpdateCrashTest, KilledDownloadLeavesTheInstalledFiles) {
    EXPECT_NE(RunHelper(folder_, "download", -1), 0);
    EXPECT_TRUE(fs::exists(folder_ / updater::StagedUpdate::kStagingName));
    EXPECT_EQ(updater::RecoverInterruptedUpdate(U8(folder_)), updater::Recovery::Cleared);
    EXPECT_EQ(ReadTree(folder_), kOld);
    EXPECT_EQ(updater::RecoverInterruptedUpdate(U8(folder_)), updater::Recovery::Nothing);
}

TEST_F(StagedUpdateCrashTest, JournalThatIsNotOursIsLeftAlone) {
    fs::create_directories(folder_ / updater::StagedUpdate::kStagingName);
    std::ofstream(folder_ / updater::StagedUpdate::kStagingName / "journal", std::ios::binary)
        << "velquist-update-journal 1\nstate commit\nentry 1 ../../etc/passwd\nend\n";
    Tree expected = kOld;
    expected[updater::StagedUpdate::kStagingName] = "<dir>";
    expected[std::string(updater::StagedUpdate::kStagingName) + "/journal"] =
        "velquist-update-journal 1\nstate commit\nentry 1 ../../etc/passwd\nend\n";
    EXPECT_EQ(updater::RecoverInterruptedUpdate(U8(folder_)), updater::Recovery::Failed);
    EXPECT_EQ(ReadTree(folder_), expected);
    updater::StagedUpdate update(U8(folder_));
    EXPECT_FALSE(update.Begin()) << "no new update over a journal that cannot be carried out";
}

}  // namespace
