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
    ASSERT_EQ(platform::StartElevated(Str(program), "", Str(program.parent_path())),
              platform::ElevatedStart::Started);
    platform::ProcessHandle started;
    for (int i = 0; i < 100 && !started; ++i) {
        started = velquist::FindProcess(name, velquist::NameCompare::Exact);
        if (!started) ::Sleep(50);
    }
    ASSERT_TRUE(started.valid());
    EXPECT_TRUE(started.Terminate());
    EXPECT_TRUE(started.WaitGone(5000));
}

}  // namespace
