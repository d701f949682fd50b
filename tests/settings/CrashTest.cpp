#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "CrashFile.h"
#include "TempFolder.h"
#include "platform/paths.h"

namespace {

std::string WriterProgram() {
    return platform::ExecutableFolder() + platform::PathSeparator() + "settings_crash_writer" +
           std::string(platform::ExeSuffix());
}

// A process killed in the middle of WriteIni leaves config.ini whole: the old version or the new one.
TEST(CrashSafety, WriterKilledMidWriteLeavesAWholeFile) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    const std::string marker = folder.File("ready");
    WriteRawFile(file, crashfile::InitialFile());
    ASSERT_TRUE(platform::FileExists(WriterProgram())) << WriterProgram();

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int changed = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        std::remove(marker.c_str());
        const std::string before = *platform::ReadFileBytes(file);
        ChildProcess writer(WriterProgram(), {file, marker});
        ASSERT_TRUE(writer.running());
        // The writer announces its first completed write; until then there is nothing to interrupt.
        for (int waited = 0; !platform::FileExists(marker) && waited < 60000; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(platform::FileExists(marker)) << "the writer never wrote";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        writer.Kill();

        const auto after = platform::ReadFileBytes(file);
        ASSERT_TRUE(after) << "config.ini is gone after round " << round;
        ASSERT_TRUE(crashfile::IsComplete(*after)) << "torn config.ini after round " << round;
        if (*after != before) ++changed;
    }
    EXPECT_GT(changed, 0) << "the writer never changed the file";
}

}  // namespace
