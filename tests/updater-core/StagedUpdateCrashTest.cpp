#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "FolderTree.h"
#include "StagedUpdate.h"
#include "StagedUpdateCrashList.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

using crashlist::kOld;

FolderTree NewTree() {
    FolderTree tree = kOld;
    tree["fresh"] = "<dir>";
    for (const auto& file : crashlist::kFiles) tree[file.entry] = file.content;
    return tree;
}

// Taken at start: a later test replaces this executable, after which the system names it by its backup.
const std::string kHere = platform::ExecutableFolder();

// The helper, beside this test's executable; its exit code (0: committed, 3: commit failed, other: died).
int RunHelper(const fs::path& folder, const std::string& mode, int step) {
    const std::string helper = kHere + platform::PathSeparator() + HELPER;
    auto child = ChildProcess::Start(U8(helper), {Str(folder), mode, std::to_string(step)});
    if (!child) {
        ADD_FAILURE() << "cannot start " << helper;
        return -1;
    }
    const auto exit = child->Wait(60000);
    if (!exit) {
        ADD_FAILURE() << helper << " still runs after a minute";
        return -1;
    }
    return exit->signaled ? 128 + exit->code : exit->code;
}

class StagedUpdateCrashTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Empties the program folder and lays out the old files again.
    void Reset() {
        for (const auto& item : fs::directory_iterator(folder_.path())) fs::remove_all(item.path());
        for (const auto& [path, content] : kOld) {
            if (content == "<dir>") {
                fs::create_directories(folder_.path() / path);
            } else {
                WriteRawFile(folder_.File(path), content);
            }
        }
    }

    TempFolder folder_;
};

// Killed at every change the commit makes in turn: the next run finds the program folder old or new as a
// whole, never a mix, and no staging folder. Before the journal is written nothing has moved and the old
// files stay; once it is written the commit is finished.
TEST_F(StagedUpdateCrashTest, KilledCommitIsFinishedOrUndoneByTheNextRun) {
    const FolderTree fresh = NewTree();
    int deaths = 0;
    for (int step = 0; step < 100; ++step) {
        Reset();
        const int code = RunHelper(folder_.path(), "commit", step);
        if (code == 0) {
            EXPECT_EQ(ReadFolderTree(folder_.path()), fresh) << "a commit that ran to its end";
            break;
        }
        ASSERT_NE(code, 3) << "step " << step;
        ++deaths;
        const auto recovery = updater::RecoverInterruptedUpdate(folder_.Utf8Path());
        if (step == 0) {
            EXPECT_EQ(recovery, updater::Recovery::Cleared);
            EXPECT_EQ(ReadFolderTree(folder_.path()), kOld) << "killed before the journal";
        } else {
            EXPECT_EQ(recovery, updater::Recovery::RolledForward) << "step " << step;
            EXPECT_EQ(ReadFolderTree(folder_.path()), fresh) << "killed before change " << step;
        }
    }
    EXPECT_GT(deaths, 10) << "the commit makes a change per file and folder";
}

// A commit that fails on its way undoes itself; killed anywhere in that, the next run undoes the rest.
TEST_F(StagedUpdateCrashTest, KilledRollBackIsCompletedByTheNextRun) {
    FolderTree expected = kOld;
    expected[crashlist::kObstacle] = "not ours";
    for (int step = 1; step < 100; ++step) {
        Reset();
        const int code = RunHelper(folder_.path(), "obstacle", step);
        if (code == 3) {
            EXPECT_EQ(ReadFolderTree(folder_.path()), expected) << "a failed commit that ran to its end";
            break;
        }
        ASSERT_NE(code, 0) << "step " << step;
        const auto recovery = updater::RecoverInterruptedUpdate(folder_.Utf8Path());
        EXPECT_EQ(recovery, updater::Recovery::RolledBack) << "step " << step;
        EXPECT_EQ(ReadFolderTree(folder_.path()), expected) << "killed before change " << step;
    }
}

TEST_F(StagedUpdateCrashTest, KilledDownloadLeavesTheInstalledFiles) {
    EXPECT_NE(RunHelper(folder_.path(), "download", -1), 0);
    EXPECT_TRUE(fs::exists(folder_.path() / updater::StagedUpdate::kStagingName));
    EXPECT_EQ(updater::RecoverInterruptedUpdate(folder_.Utf8Path()), updater::Recovery::Cleared);
    EXPECT_EQ(ReadFolderTree(folder_.path()), kOld);
    EXPECT_EQ(updater::RecoverInterruptedUpdate(folder_.Utf8Path()), updater::Recovery::Nothing);
}

TEST_F(StagedUpdateCrashTest, JournalThatIsNotOursIsLeftAlone) {
    fs::create_directories(folder_.path() / updater::StagedUpdate::kStagingName);
    WriteRawFile(Str(folder_.path() / updater::StagedUpdate::kStagingName / "journal"),
                 "velquist-update-journal 1\nstate commit\nentry 1 ../../etc/passwd\nend\n");
    FolderTree expected = kOld;
    expected[updater::StagedUpdate::kStagingName] = "<dir>";
    expected[std::string(updater::StagedUpdate::kStagingName) + "/journal"] =
        "velquist-update-journal 1\nstate commit\nentry 1 ../../etc/passwd\nend\n";
    EXPECT_EQ(updater::RecoverInterruptedUpdate(folder_.Utf8Path()), updater::Recovery::Failed);
    EXPECT_EQ(ReadFolderTree(folder_.path()), expected);
    updater::StagedUpdate update(folder_.Utf8Path());
    EXPECT_FALSE(update.Begin()) << "no new update over a journal that cannot be carried out";
}

}  // namespace
