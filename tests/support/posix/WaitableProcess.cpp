/*
 * Starts a program with posix_spawn in the test's environment and wraps a pidfd of it in a
 * platform process handle.
 */
#include "WaitableProcess.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

platform::ProcessHandle StartWaitable(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {};
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
    // Without a pidfd the child could not be waited for, so it is killed and reaped before the
    // empty handle is returned.
    if (fd < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return {};
    }
    return platform::AdoptProcessHandle(fd, static_cast<std::uint32_t>(pid));
}
