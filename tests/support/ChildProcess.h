#pragma once
// A program a test starts: the helper programs of the OS-layer tests, the writer the crash tests kill.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ExitInfo {
    bool signaled = false;  // ended by a signal (POSIX)
    int code = 0;           // exit code, or the signal number when signaled
};

// A started program; killed and reaped when the object goes if it still runs. One implementation per
// system.
class ChildProcess {
public:
    // Starts program with args (UTF-8) and the test's environment with env's variables set over it;
    // nullopt when it does not start.
    static std::optional<ChildProcess> Start(
        const std::filesystem::path& program, const std::vector<std::string>& args = {},
        const std::vector<std::pair<std::string, std::string>>& env = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    std::uint32_t pid() const { return pid_; }
    // The first line the program writes to its standard output (POSIX; empty elsewhere).
    std::string ReadLine();
    // Waits for the end; nullopt when the program still runs after timeoutMs.
    std::optional<ExitInfo> Wait(int timeoutMs);
    // Ends the program at once, wherever it is, the way a crash or a power cut does, and waits until it is
    // gone.
    void Kill();

private:
    ChildProcess() = default;
    std::uint32_t pid_ = 0;
    std::intptr_t handle_ = -1;  // process handle (Windows) or pidfd (POSIX)
    int out_ = -1;               // read end of the program's standard output (POSIX)
    bool done_ = false;
};
