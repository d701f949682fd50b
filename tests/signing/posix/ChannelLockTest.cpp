#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ChannelLock.h"
#include "TempFolder.h"

namespace {

// The system drops the lock with the process that held it: a publisher killed mid-run never leaves the
// channel refused for good.
TEST(ChannelLock, IsFreeAgainOnceItsHolderIsKilled) {
    TempFolder channel;
    const std::string lockFile = channel.File("lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        const auto held = signer::ChannelLock::Take(lockFile, &error);
        const char said = held ? '1' : '0';
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool heard = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    std::string error;
    const bool secondRefused = signer::ChannelLock::Take(lockFile, &error) == nullptr;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(heard && said == '1') << "the child could not take the lock";
    EXPECT_TRUE(secondRefused);
    EXPECT_NE(error.find("another publisher"), std::string::npos) << error;
    const auto taken = signer::ChannelLock::Take(lockFile, &error);
    EXPECT_NE(taken, nullptr) << error;
}

}  // namespace
