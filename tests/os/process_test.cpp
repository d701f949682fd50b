// Finding a running process by its image name, with real processes: copies of the helper program under
// names that differ in letter case or are longer. The names carry this test's process id so that a client
// that happens to run on the same machine is never found, let alone ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ProcessLookup.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support.h"

using namespace ostest;
using velquist::FindProcess;
using velquist::NameCompare;

namespace {

class ProcessLookup : public ::testing::Test {
protected:
    // "<stem>" + ExeSuffix(), e.g. "Velquist-4711" / "Velquist-4711.exe".
    std::string Name(const std::string& stem, const std::string& after = "") const {
        return stem + tag_ + ExeSuffix() + after;
    }

    // Starts a copy of the helper named name (each copy in a folder of its own: on Windows the names that
    // differ only in letter case would be one file).
    std::uint32_t StartAs(const std::string& name) {
        fs::path program = temp_.path() / std::to_string(children_.size()) / U8(name);
        CopyHelper(program);
        auto child = ChildProcess::Start(program);
        EXPECT_TRUE(child.has_value()) << name;
        if (!child) return 0;
        child->ReadLine();
        std::uint32_t pid = child->pid();
        children_.emplace(pid, std::move(*child));
        return pid;
    }

    // The first entry of a fresh snapshot that is one of pids.
    static std::uint32_t FirstListed(const std::vector<std::uint32_t>& pids) {
        auto snapshot = platform::ProcessSnapshot::Take();
        platform::ProcessEntry entry;
        for (bool more = snapshot && snapshot->First(entry); more; more = snapshot->Next(entry))
            for (std::uint32_t pid : pids)
                if (entry.pid == pid) return pid;
        return 0;
    }

    ChildProcess& ChildOf(std::uint32_t pid) { return children_.at(pid); }

    TempFolder temp_;
    std::string tag_ = "-" + std::to_string(platform::CurrentProcessId());
    std::map<std::uint32_t, ChildProcess> children_;
};

TEST_F(ProcessLookup, NoProcessWithTheNameGivesAnEmptyHandle) {
    for (NameCompare compare : {NameCompare::IgnoreCase, NameCompare::Exact}) {
        platform::ProcessHandle h = FindProcess(Name("Velquist"), compare);
        EXPECT_FALSE(h.valid());
        EXPECT_EQ(h.pid(), 0u);
    }
}

TEST_F(ProcessLookup, SnapshotListsRunningProcessesWithTheirImageNames) {
    std::uint32_t pid = StartAs(Name("Velquist"));
    auto snapshot = platform::ProcessSnapshot::Take();
    ASSERT_TRUE(snapshot);
    platform::ProcessEntry entry;
    std::map<std::uint32_t, std::string> seen;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry))
        seen[entry.pid] = entry.exeName;
    EXPECT_EQ(seen[pid], Name("Velquist"));
    EXPECT_TRUE(seen.count(platform::CurrentProcessId()));
}

TEST_F(ProcessLookup, ComparisonByLetterCaseAndLength) {
    std::uint32_t upper = StartAs(Name("VELQUIST"));
    std::uint32_t lower = StartAs(Name("velquist"));
    StartAs(Name("Velquist", ".bak"));
    StartAs(Name("xVelquist"));

    struct Case {
        std::string wanted;
        NameCompare compare;
        std::vector<std::uint32_t> expected;  // the first of these that the snapshot lists; none: no match
    };
    const std::vector<Case> cases = {
        // The client ignores letter case: both running spellings match, the first listed one wins.
        {Name("Velquist"), NameCompare::IgnoreCase, {upper, lower}},
        // The updater does not: no process is named exactly so; longer names never match.
        {Name("Velquist"), NameCompare::Exact, {}},
        {Name("VELQUIST"), NameCompare::Exact, {upper}},
        {Name("velquist"), NameCompare::Exact, {lower}},
        {Name("Velquist").substr(1), NameCompare::IgnoreCase, {}},
        {Name("Velquist") + ".", NameCompare::IgnoreCase, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted + (c.compare == NameCompare::Exact ? " exact" : " ignoring case"));
        platform::ProcessHandle h = FindProcess(c.wanted, c.compare);
        if (c.expected.empty()) {
            EXPECT_FALSE(h.valid());
        } else {
            ASSERT_TRUE(h.valid());
            EXPECT_EQ(h.pid(), FirstListed(c.expected));
        }
    }

    std::uint32_t exact = StartAs(Name("Velquist"));
    platform::ProcessHandle h = FindProcess(Name("Velquist"), NameCompare::Exact);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(h.pid(), exact);
}

TEST_F(ProcessLookup, TheAskingProcessFindsItself) {
    auto snapshot = platform::ProcessSnapshot::Take();
    ASSERT_TRUE(snapshot);
    platform::ProcessEntry entry;
    std::string ownName;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry))
        if (entry.pid == platform::CurrentProcessId()) ownName = entry.exeName;
    ASSERT_FALSE(ownName.empty());
    // Normally this process is the only one of its name; another run of this test may be listed first.
    std::vector<std::uint32_t> sameName;
    snapshot = platform::ProcessSnapshot::Take();
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry))
        if (entry.exeName == ownName) sameName.push_back(entry.pid);
    platform::ProcessHandle h = FindProcess(ownName, NameCompare::Exact);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(h.pid(), FirstListed(sameName));
    EXPECT_NE(std::find(sameName.begin(), sameName.end(), platform::CurrentProcessId()), sameName.end());
}

TEST_F(ProcessLookup, HandleTerminatesTheFoundProcess) {
    std::uint32_t pid = StartAs(Name("Velquist"));
    platform::ProcessHandle h = FindProcess(Name("Velquist"), NameCompare::Exact);
    ASSERT_TRUE(h.valid());
    ASSERT_EQ(h.pid(), pid);
    EXPECT_TRUE(h.Terminate());
    EXPECT_TRUE(h.WaitGone(5000));
    std::optional<ExitInfo> exit = ChildOf(pid).Wait(5000);
    ASSERT_TRUE(exit.has_value());
    ExpectEndedByTerminate(*exit);
    // Gone from the list afterwards.
    EXPECT_FALSE(FindProcess(Name("Velquist"), NameCompare::Exact).valid());
}

TEST_F(ProcessLookup, FolderLookupFindsEveryCopyOfThatFolderAndNoOther) {
    const fs::path mine = temp_.path() / "mine";
    const fs::path other = temp_.path() / "other";
    const fs::path longer = temp_.path() / "mine-too";
    const std::string name = Name("Velquist");
    auto startIn = [this](const fs::path& folder, const std::string& file) -> std::uint32_t {
        const fs::path program = folder / U8(file);
        if (!fs::exists(program)) CopyHelper(program);
        auto child = ChildProcess::Start(program);
        EXPECT_TRUE(child.has_value()) << program.string();
        if (!child) return 0;
        child->ReadLine();
        const std::uint32_t pid = child->pid();
        children_.emplace(pid, std::move(*child));
        return pid;
    };
    // The other folder's client starts first, so a lookup by name alone would find it.
    const std::uint32_t otherClient = startIn(other, name);
    const std::uint32_t longerClient = startIn(longer, name);
    const std::uint32_t first = startIn(mine, name);
    const std::uint32_t second = startIn(mine, name);
    const std::uint32_t renamed = startIn(mine, Name("Velquist", ".bak"));
    ASSERT_TRUE(otherClient && longerClient && first && second && renamed);

    struct Case {
        const char* why;
        fs::path folder;
        std::string image;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"both copies of the folder, not the other folders'", mine, name, {first, second}},
        {"the folder named with a separator at its end",
         fs::path(mine.string() + "/"),
         name,
         {first, second}},
        {"the other folder has its own", other, name, {otherClient}},
        {"a folder whose name only begins like it is another folder", longer, name, {longerClient}},
        {"another file name in the folder is another program", mine, Name("Velquist", ".bak"), {renamed}},
        {"nothing of that name runs there", temp_.path(), name, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::optional<std::vector<platform::ProcessHandle>> found =
            velquist::FindProgramInFolder(c.folder.string(), c.image);
        ASSERT_TRUE(found.has_value());
        std::vector<std::uint32_t> pids;
        for (const platform::ProcessHandle& h : *found) pids.push_back(h.pid());
        std::sort(pids.begin(), pids.end());
        std::vector<std::uint32_t> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pids, expected);
    }
    EXPECT_FALSE(velquist::FindProgramInFolder((temp_.path() / "missing").string(), name).has_value());

    // Ending what the lookup found leaves the other folders' copies running, the same processes.
    std::optional<std::vector<platform::ProcessHandle>> mineRunning =
        velquist::FindProgramInFolder(mine.string(), name);
    ASSERT_TRUE(mineRunning.has_value());
    for (platform::ProcessHandle& h : *mineRunning) EXPECT_TRUE(h.Terminate());
    for (std::uint32_t pid : {first, second}) EXPECT_TRUE(ChildOf(pid).Wait(5000).has_value());
    for (std::uint32_t pid : {otherClient, longerClient, renamed}) {
        platform::ProcessHandle still = platform::ProcessHandle::OpenForTerminate(pid);
        EXPECT_TRUE(still.valid() && !still.WaitGone(0)) << pid;
    }
}

TEST_F(ProcessLookup, OwnProcessReadsItsImageAndUser) {
    const std::uint32_t pid = StartAs(Name("Velquist"));
    platform::ProcessHandle h = platform::ProcessHandle::OpenForTerminate(pid);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(h.IsCurrentUsersOwn());
    EXPECT_TRUE(platform::SamePath(
        h.ImagePath(),
        platform::CanonicalPath((temp_.path() / std::to_string(0) / U8(Name("Velquist"))).string())));
    EXPECT_FALSE(h.ExitCode().has_value());  // still running
}

TEST(ProcessHandleTest, EmptyHandleDoesNothing) {
    platform::ProcessHandle h;
    EXPECT_FALSE(h.valid());
    EXPECT_FALSE(h.Terminate());
    EXPECT_FALSE(platform::ProcessHandle::OpenForTerminate(0).valid());
    platform::ProcessHandle moved = std::move(h);
    EXPECT_FALSE(moved.valid());
}

}  // namespace
