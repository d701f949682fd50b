#include "KillWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ChildProcess.h"
#include "TestFiles.h"
#include "platform/paths.h"

std::string WriterProgram() {
    return platform::ExecutableFolder() + platform::PathSeparator() + "settings_crash_writer" +
           std::string(platform::ExeSuffix());
}

void KillWriterAfterFirstWrite(const std::vector<std::string>& args, const std::string& marker,
                               std::mt19937& random) {
    std::remove(marker.c_str());
    auto writer = ChildProcess::Start(U8(WriterProgram()), args);
    ASSERT_TRUE(writer) << WriterProgram();
    for (int waited = 0; !platform::FileExists(marker) && waited < 60000; waited += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(platform::FileExists(marker)) << "the writer never wrote";
    std::uniform_int_distribution<int> delayUs(0, 20000);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    writer->Kill();
}

void KillRepeatedly(const std::vector<std::string>& args, const std::string& marker, int rounds) {
    std::mt19937 random(4711);
    for (int round = 0; round < rounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(KillWriterAfterFirstWrite(args, marker, random));
    }
    std::error_code ec;
    std::filesystem::remove(U8(marker), ec);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(U8(folder)))
        names.push_back(Str(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}
