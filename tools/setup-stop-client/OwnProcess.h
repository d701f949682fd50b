#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A running process opened once for everything the setup asks of it: its image, its user and its end. One
// handle serves all three, so the process that is ended is the one whose image and user were checked, even
// if its id is reused meanwhile.
namespace setup {

class OwnProcess {
public:
    // Opens pid; nullopt when the system refuses (another user's process usually is refused).
    static std::optional<OwnProcess> Open(std::uint32_t pid);

    OwnProcess(OwnProcess&& other) noexcept;
    OwnProcess& operator=(OwnProcess&& other) noexcept;
    OwnProcess(const OwnProcess&) = delete;
    OwnProcess& operator=(const OwnProcess&) = delete;
    ~OwnProcess();

    // The full path of the executable it runs, long names; empty when it cannot be read.
    std::wstring ImagePath() const;
    // True when it runs as the user that runs the setup.
    bool RunsAsCurrentUser() const;
    // Ends it with exit code 0, as the updater does, and waits up to waitMs for it to be gone.
    bool End(unsigned waitMs);

private:
    explicit OwnProcess(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// The full, long form of a folder's path without a separator at its end; empty when it has none.
std::wstring CanonicalFolder(const std::wstring& folder);

// True when a and b name the same path, letter case aside (as the file system compares names).
bool SamePath(const std::wstring& a, const std::wstring& b);

}  // namespace setup
