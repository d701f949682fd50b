#pragma once
#include <cstdint>
#include <memory>
#include <string>

// One publisher at a time per channel folder: an exclusive lock on a file in the channel's records that the
// system drops with the process, so a publisher that was killed never leaves the channel locked. Linux:
// flock; Windows: LockFileEx. One implementation per system.
namespace signer {

class ChannelLock {
public:
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;
    ~ChannelLock();

    // Takes the lock on `lockFile` (UTF-8; made when missing, never changed); nothing, with `error` set, when
    // another holds it or it cannot be taken.
    static std::unique_ptr<ChannelLock> Take(const std::string& lockFile, std::string* error);

private:
    explicit ChannelLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace signer
