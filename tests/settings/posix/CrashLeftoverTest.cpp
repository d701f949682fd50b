// Writers killed at random moments leave no temporary file behind once the next write has run: neither
// config.ini's writer nor the autostart entry's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <random>

#include "ConfigFile.h"
#include "CrashFile.h"
#include "KillWriter.h"
#include "RunValue.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts the writer with args, kills it after its first write and a random moment, rounds times over.
void KillRepeatedly(const std::vector<std::string>& args, const std::string& marker, int rounds) {
    std::mt19937 random(4711);
    for (int round = 0; round < rounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(KillWriterAfterFirstWrite(args, marker, random));
    }
    std::remove(marker.c_str());
}

TEST(CrashLeftovers, KilledWritersLeaveNothingAfterTheNextWrite) {
    TempFolder program;
    TempFolder marks;
    const std::string file = program.File("config.ini");
    const std::string marker = marks.File("ready");
    WriteRawFile(file, crashfile::InitialFile());
    KillRepeatedly({file, marker}, marker, 30);
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    EXPECT_EQ(Entries(program.File("")), std::vector<std::string>{"config.ini"});

    TempFolder config;
    const std::string autostart = config.File("autostart");
    ASSERT_TRUE(platform::MakeFolder(autostart));
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_CONFIG_HOME", config.File("").c_str(), 1);
    KillRepeatedly({"--autostart", WriterProgram(), marker}, marker, 30);
    velquist::SetRegValue(platform::RootKey::CurrentUser, velquist::kRunKey, velquist::kRunValueName,
                          WriterProgram(), velquist::kRegSz);
    EXPECT_EQ(Entries(autostart), std::vector<std::string>{"Velquist.desktop"});
    if (saved != nullptr) {
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
