#pragma once
// What the OS-layer tests need around them: temporary folders, environment variables, starting and
// waiting for child programs. One implementation per system.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostest {

namespace fs = std::filesystem;

// UTF-8 text <-> path on both systems.
inline fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
inline std::string Str(const fs::path& path) {
    std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

// The whole content of a file; empty when it cannot be read.
inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ".exe" on Windows, "" elsewhere.
std::string ExeSuffix();

// Folder of the running test executable (the helper program is built beside it).
fs::path SelfFolder();
inline fs::path HelperPath() { return SelfFolder() / U8("os_helper" + ExeSuffix()); }

void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct ExitInfo {
    bool signaled = false;  // ended by a signal (POSIX)
    int code = 0;           // exit code, or the signal number when signaled
};

// A started program; ended and reaped when the object goes if it still runs.
class Child {
public:
    static std::optional<Child> Start(const fs::path& program, const std::vector<std::string>& args = {},
                                      const std::vector<std::pair<std::string, std::string>>& env = {});
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();

    std::uint32_t pid() const { return pid_; }
    // The first line the program writes to its standard output (POSIX; empty elsewhere).
    std::string ReadLine();
    // Waits for the end; nullopt when the program still runs after timeoutMs.
    std::optional<ExitInfo> Wait(int timeoutMs);

private:
    Child() = default;
    std::uint32_t pid_ = 0;
    std::intptr_t handle_ = -1;  // process handle (Windows) or pidfd (POSIX)
    int out_ = -1;               // read end of the program's standard output (POSIX)
    bool done_ = false;
};

// A copy of the helper program at to (folders made as needed), executable.
void CopyHelper(const fs::path& to);

}  // namespace ostest

namespace ostest {
// The way a process ended through ProcessHandle::Terminate: by SIGTERM (POSIX), exit code 0 (Windows).
void ExpectEndedByTerminate(const ExitInfo& exit);
}  // namespace ostest
