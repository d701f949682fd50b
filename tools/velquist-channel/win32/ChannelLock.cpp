#include "ChannelLock.h"

#include <windows.h>

#include "platform/win32/textconv.h"

namespace signer {

ChannelLock::~ChannelLock() {
    // Closing the handle drops the lock too; unlocking first makes it at once.
    const auto file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

std::unique_ptr<ChannelLock> ChannelLock::Take(const std::string& lockFile, std::string* error) {
    const HANDLE file = CreateFileW(platform::win::Widen(lockFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error =
            "cannot open the lock file " + lockFile + ": Windows error " + std::to_string(GetLastError());
        return nullptr;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &whole)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        *error = code == ERROR_LOCK_VIOLATION
                     ? "another publisher is at work"
                     : "cannot lock " + lockFile + ": Windows error " + std::to_string(code);
        return nullptr;
    }
    return std::unique_ptr<ChannelLock>(new ChannelLock(reinterpret_cast<std::intptr_t>(file)));
}

}  // namespace signer
