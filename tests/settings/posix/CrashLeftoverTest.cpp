// Writers of the autostart entry killed at random moments leave no temporary file behind once the next
// write has run (config.ini's writer: ../CrashLeftoverTest.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "KillWriter.h"
#include "RunValue.h"
#include "TempFolder.h"
#include "platform/paths.h"

namespace {

TEST(CrashLeftovers, KilledAutostartWritersLeaveNothingAfterTheNextWrite) {
    TempFolder marks;
    const std::string marker = marks.File("ready");
    TempFolder config;
    const std::string autostart = config.File("autostart");
    ASSERT_TRUE(platform::MakeFolder(autostart));
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.File("").c_str(), 1);
    KillRepeatedly({"--autostart", WriterProgram(), marker}, marker, 30);
    velquist::SetRegValue(platform::RootKey::CurrentUser, velquist::kRunKey, velquist::kRunValueName,
                          WriterProgram(), velquist::kRegSz);
    EXPECT_EQ(FolderEntries(autostart), std::vector<std::string>{"Velquist.desktop"});
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
