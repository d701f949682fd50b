#include <gtest/gtest.h>

#include <windows.h>

#include "ProcessLookup.h"
#include "platform/process.h"
#include "support.h"

namespace ostest {
void ExpectEndedByTerminate(const ExitInfo& exit) {
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.code, 0);
}
}  // namespace ostest

namespace {

using namespace ostest;

// The "runas" request starts the program (Wine, like an already elevated session, shows no consent
// prompt); it runs in the folder given and is found under its image name.
TEST(ProcessWindows, ElevatedStartRunsTheProgram) {
    TempFolder temp;
    const std::string name = "Elevated-" + std::to_string(platform::CurrentProcessId()) + ".exe";
    fs::path program = temp.path() / U8("程序") / U8(name);
    CopyHelper(program);
    platform::ElevatedProcess elevated =
        platform::StartElevated(Str(program), "", Str(program.parent_path()));
    ASSERT_EQ(elevated.status, platform::ElevatedStart::Started);
    // The handle the start gives is the started program's own: it ends it.
    ASSERT_TRUE(elevated.process.valid());
    platform::ProcessHandle started;
    for (int i = 0; i < 100 && !started; ++i) {
        started = velquist::FindProcess(name, velquist::NameCompare::Exact);
        if (!started) ::Sleep(50);
    }
    ASSERT_TRUE(started.valid());
    EXPECT_EQ(started.pid(), elevated.process.pid());
    EXPECT_FALSE(elevated.process.ExitCode().has_value());
    EXPECT_TRUE(elevated.process.Terminate());
    EXPECT_TRUE(elevated.process.WaitGone(5000));
}

// The caller waits for the elevated program and reads its outcome from the exit code.
TEST(ProcessWindows, ElevatedStartGivesTheProgramsExitCode) {
    TempFolder temp;
    fs::path program = temp.path() / U8("Elevated-" + std::to_string(platform::CurrentProcessId()) + ".exe");
    CopyHelper(program);
    platform::ElevatedProcess elevated = platform::StartElevated(Str(program), "exit 7", Str(temp.path()));
    ASSERT_EQ(elevated.status, platform::ElevatedStart::Started);
    ASSERT_TRUE(elevated.process.WaitGone(20000));
    EXPECT_EQ(elevated.process.ExitCode(), std::optional<std::uint32_t>(7));
}

}  // namespace
