// Process lookup details of the Linux side: /proc names, pidfd rights, SIGTERM before SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessLookup.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support.h"

namespace ostest {
// This is a shared check that an ExitInfo records an end by SIGTERM: signaled is true and code
// holds the signal number.
void ExpectEndedByTerminate(const ExitInfo& exit) {
    EXPECT_TRUE(exit.signaled);
    EXPECT_EQ(exit.code, SIGTERM);
}
}  // namespace ostest

using namespace ostest;
using velquist::FindProcess;
using velquist::NameCompare;

namespace {

// The test process's pid is appended to the stem, e.g. "Velquist-4321". An Exact lookup then
// matches only the copy this test started, not copies from other test runs.
std::string Tagged(const std::string& stem) { return stem + "-" + std::to_string(::getpid()); }

// The helper started with "ignore-term" ignores SIGTERM. Terminate(200) must still report success,
// with the process ended by SIGKILL once the bound passes.
TEST(ProcessLinux, ProcessThatIgnoresSigtermIsKilledAfterTheBound) {
    TempFolder temp;
    fs::path program = temp.path() / Tagged("Velquist");
    CopyHelper(program);
    auto child = ChildProcess::Start(program, {"ignore-term"});
    ASSERT_TRUE(child);
    // Waiting for "ready" ensures the helper is set up before any signal is sent.
    ASSERT_EQ(child->ReadLine(), "ready");
    platform::ProcessHandle h = FindProcess(Tagged("Velquist"), NameCompare::Exact);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(h.Terminate(200));
    auto exit = child->Wait(5000);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->signaled);
    EXPECT_EQ(exit->code, SIGKILL);
}

TEST(ProcessLinux, ReplacedExecutableKeepsItsName) {
    // The updater replaces the client's file while it runs: /proc then shows "<path> (deleted)".
    TempFolder temp;
    fs::path program = temp.path() / Tagged("Velquist");
    CopyHelper(program);
    auto child = ChildProcess::Start(program);
    ASSERT_TRUE(child);
    // Reading the first line ensures the helper is running before its file is replaced.
    child->ReadLine();
    fs::remove(program);
    // The helper keeps running from the removed file while a new file takes the same path. Lookup
    // must still find the running pid under the bare name.
    CopyHelper(program);
    platform::ProcessHandle h = FindProcess(Tagged("Velquist"), NameCompare::Exact);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(h.pid(), child->pid());
}

TEST(ProcessLinux, ProcessWeMayNotSignalGivesAnEmptyHandle) {
    // Without root, process 1 cannot be signalled by this user, so the handle must come back
    // empty.
    if (::geteuid() != 0) {
        // Process 1 belongs to another user here.
        EXPECT_FALSE(platform::ProcessHandle::OpenForTerminate(1).valid());
        return;
    }
    // As root: a child that gives up root may not signal us.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child drops to uid and gid 65534, changing the group first while that is still
        // permitted. Exit code 3 marks a failed change.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        bool opened = platform::ProcessHandle::OpenForTerminate(static_cast<std::uint32_t>(parent)).valid();
        // The lookup name is the test binary's file name from /proc/self/exe, which the parent and
        // the forked child share. The child exits 1 if either opening or lookup reached the root
        // parent, and 0 if neither did.
        bool lookup =
            FindProcess(fs::read_symlink("/proc/self/exe").filename().string(), NameCompare::Exact).pid() ==
            static_cast<std::uint32_t>(parent);
        ::_exit(opened || lookup ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Only the member's own clients are ended: the same program in the same folder run by another user is
// not counted, though root may end it.
TEST(ProcessLinux, FolderLookupLeavesOutAnotherUsersCopy) {
    if (::geteuid() != 0) GTEST_FAIL() << "run as root to start a process of another user";
    TempFolder temp;
    const fs::path folder = temp.path() / "program";
    const fs::path program = folder / Tagged("Velquist");
    CopyHelper(program);
    for (const fs::path& reached : {temp.path(), folder})
        fs::permissions(reached, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    auto theirs = ChildProcess::Start(program, {"as-user", "65534"});
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->ReadLine(), "ready");
    auto mine = ChildProcess::Start(program);
    ASSERT_TRUE(mine);
    ASSERT_EQ(mine->ReadLine(), "ready");

    // As root, the other user's process opens and its image path matches the program. It is still
    // not counted as the current user's own.
    platform::ProcessHandle other = platform::ProcessHandle::OpenForTerminate(theirs->pid());
    ASSERT_TRUE(other.valid());
    EXPECT_TRUE(platform::SamePath(other.ImagePath(), platform::CanonicalPath(Str(program))));
    EXPECT_FALSE(other.IsCurrentUsersOwn());

    std::optional<std::vector<platform::ProcessHandle>> found =
        velquist::FindProgramInFolder(Str(folder), Str(program.filename()));
    ASSERT_TRUE(found.has_value());
    std::vector<std::uint32_t> pids;
    for (const platform::ProcessHandle& h : *found) pids.push_back(h.pid());
    EXPECT_EQ(pids, std::vector<std::uint32_t>{mine->pid()});
}

TEST(ProcessLinux, SnapshotIsInAscendingProcessIdOrder) {
    // The walk calls First, then Next until it returns false. Process ids must rise strictly from
    // 0, and each name must be a non-empty bare file name without '/'.
    auto snapshot = platform::ProcessSnapshot::Take();
    ASSERT_TRUE(snapshot);
    platform::ProcessEntry entry;
    std::uint32_t last = 0;
    int count = 0;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry), ++count) {
        EXPECT_GT(entry.pid, last);
        EXPECT_FALSE(entry.exeName.empty());
        EXPECT_EQ(entry.exeName.find('/'), std::string::npos);
        last = entry.pid;
    }
    EXPECT_GT(count, 0);
}

}  // namespace

// Linux has no request for an administrator's rights: nothing is started.
TEST(ProcessLinux, ElevatedStartIsUnavailableAndStartsNothing) {
    TempFolder temp;
    fs::path program = temp.path() / Tagged("Elevated");
    CopyHelper(program);
    // StartElevated must report Unavailable with an empty handle. No process by the program's name
    // may exist afterwards.
    platform::ElevatedProcess elevated = platform::StartElevated(Str(program), "", Str(temp.path()));
    EXPECT_EQ(elevated.status, platform::ElevatedStart::Unavailable);
    EXPECT_FALSE(elevated.process.valid());
    EXPECT_FALSE(FindProcess(program.filename().string(), NameCompare::Exact).valid());
}
