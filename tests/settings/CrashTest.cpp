#include <gtest/gtest.h>

#include <random>

#include "CrashFile.h"
#include "KillWriter.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

// A process killed in the middle of WriteIni leaves config.ini whole: the old version or the new one.
TEST(CrashSafety, WriterKilledMidWriteLeavesAWholeFile) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    const std::string marker = folder.File("ready");
    WriteRawFile(file, crashfile::InitialFile());
    ASSERT_TRUE(platform::FileExists(WriterProgram())) << WriterProgram();

    std::mt19937 random(12345);
    int changed = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string before = *platform::ReadFileBytes(file);
        ASSERT_NO_FATAL_FAILURE(KillWriterAfterFirstWrite({file, marker}, marker, random));

        const auto after = platform::ReadFileBytes(file);
        ASSERT_TRUE(after) << "config.ini is gone after round " << round;
        ASSERT_TRUE(crashfile::IsComplete(*after)) << "torn config.ini after round " << round;
        if (*after != before) ++changed;
    }
    EXPECT_GT(changed, 0) << "the writer never changed the file";
}

}  // namespace
