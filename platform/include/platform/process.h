#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/result.h"

namespace platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exeName;          // file name of the executable, no folder ("Velquist.exe" / "Velquist")
    std::uint32_t parentPid = 0;  // the process that started it (0 when unknown)
};

// A picture of the running processes at one moment (toolhelp on Windows; /proc in ascending pid on
// Linux). Closed when the object goes.
class ProcessSnapshot {
public:
    // nullopt when no snapshot can be taken.
    static std::optional<ProcessSnapshot> Take();

    ProcessSnapshot(ProcessSnapshot&& other) noexcept;
    ProcessSnapshot& operator=(ProcessSnapshot&& other) noexcept;
    ProcessSnapshot(const ProcessSnapshot&) = delete;
    ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;
    ~ProcessSnapshot();

    // Process32First / Process32Next: false when there is no (further) entry.
    bool First(ProcessEntry& entry);
    bool Next(ProcessEntry& entry);

private:
    struct Impl;
    explicit ProcessSnapshot(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// An owning handle to a process opened for termination (a process handle on Windows, a pidfd on Linux).
// Empty when the open failed. Closed when the object goes.
class ProcessHandle {
public:
    ProcessHandle() = default;
    // Opens pid with the terminate right (and, where granted, the rights to wait for it and to read its
    // image and user); an empty handle when the terminate right is refused.
    static ProcessHandle OpenForTerminate(std::uint32_t pid);

    ProcessHandle(ProcessHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)),
          pid_(std::exchange(other.pid_, 0)),
          exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}
    ProcessHandle& operator=(ProcessHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, -1);
            pid_ = std::exchange(other.pid_, 0);
            exitCode_ = std::exchange(other.exitCode_, std::nullopt);
        }
        return *this;
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle() { Close(); }

    bool valid() const;
    explicit operator bool() const { return valid(); }
    std::uint32_t pid() const { return pid_; }

    // Ends the process with exit code 0 (Linux: SIGTERM, so it leaves through its normal exit path, then
    // SIGKILL when it is still there after graceMs).
    bool Terminate(int graceMs = 3000);
    // Waits until the process is gone; false when it still runs after timeoutMs.
    bool WaitGone(int timeoutMs);

    // The full path of the executable the process runs (symbolic links and short names resolved); "" when
    // it cannot be read.
    std::string ImagePath() const;
    // True when the process runs as the calling user and, on Windows, in the caller's session.
    bool IsCurrentUsersOwn() const;
    // The exit code of a process that has ended; nullopt while it runs or when it cannot be read (Linux:
    // only a child of the caller has one to read).
    std::optional<std::uint32_t> ExitCode();

private:
    // Closes the handle (the system's own call) and leaves the object empty.
    void Close();

    std::intptr_t handle_ = -1;
    std::uint32_t pid_ = 0;
    std::optional<std::uint32_t> exitCode_;  // once read (Linux reaps the child as it reads it)
    friend ProcessHandle AdoptProcessHandle(std::intptr_t handle, std::uint32_t pid);
};

// Takes ownership of a process handle (pidfd) that the system gave in another way (a process start).
ProcessHandle AdoptProcessHandle(std::intptr_t handle, std::uint32_t pid);

// Id of the calling process.
std::uint32_t CurrentProcessId();

// What became of a request to start a program with an administrator's rights.
enum class ElevatedStart {
    Started,      // the program runs elevated
    Declined,     // the user said no to the system's prompt
    Failed,       // the system could not start it (lastError says why)
    Unavailable,  // the system has no such request (Linux: system folders are the package manager's)
};
// True when the system can start a program with an administrator's rights on request (Windows).
bool CanStartElevated();

struct ElevatedProcess {
    ElevatedStart status = ElevatedStart::Failed;
    ProcessHandle process;  // Started: the elevated program, to wait for and read its exit code
};
// Starts program with parameters (one command-line text, quoted as the program expects) in folder with an
// administrator's rights: ShellExecuteEx with the "runas" verb on Windows, which shows the system's
// consent prompt. Linux has no such request and answers Unavailable without starting anything.
ElevatedProcess StartElevated(const std::string& program, const std::string& parameters,
                              const std::string& folder);

}  // namespace platform
