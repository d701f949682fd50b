// A writer of config.ini killed at random moments leaves no temporary file behind once the next write has
// run, on both systems (the autostart entry's writer: posix/CrashLeftoverTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigFile.h"
#include "CrashFile.h"
#include "KillWriter.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace {

TEST(CrashLeftovers, KilledConfigWritersLeaveNothingAfterTheNextWrite) {
    TempFolder program;
    TempFolder marks;
    const std::string file = program.File("config.ini");
    const std::string marker = marks.File("ready");
    WriteRawFile(file, crashfile::InitialFile());
    ASSERT_NO_FATAL_FAILURE(KillRepeatedly({file, marker}, marker, 30));
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    EXPECT_EQ(FolderEntries(program.Utf8Path()), std::vector<std::string>{"config.ini"});
}

}  // namespace
