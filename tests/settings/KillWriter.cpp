#include "KillWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
