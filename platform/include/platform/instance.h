#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/result.h"

namespace platform {

// Marks the one running instance of a program copy for the current user (and, on Windows, session), and
// names the channel on which that instance takes requests from later starts. The mark is held for as
// long as the object lives and goes with the process however it ends, so a mark left behind never
// blocks a start. Linux: an exclusive lock on a file in a folder that only the user can enter
// ($XDG_RUNTIME_DIR, else a 0700 folder "velquist-<uid>" in $TMPDIR or /tmp; a folder of that name that
// is not the user's own is passed over), and the channel is a socket beside it. Windows: a named mutex in
// the session's namespace; the channel is a pipe named after the user and the session.
class InstanceLock {
public:
    enum class State {
        Owner,          // this process is the instance and should listen on channelName()
        OtherInstance,  // another process of this user holds the mark
        Unavailable,    // no private place for the mark: run without one (error() says why)
    };

    // key: a short name for the program copy, made of letters, digits and '-'.
    static InstanceLock Acquire(const std::string& key);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    // The name a local server listens on and a local socket connects to (a socket path, a pipe name).
    const std::string& channelName() const { return channel_; }
    const std::string& error() const { return error_; }

private:
    // The system's mark (the locked file, the mutex), held while the object lives.
    struct Impl;
    explicit InstanceLock(std::unique_ptr<Impl> impl);

    State state_ = State::Unavailable;
    std::string channel_;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

// True when the process at the other end of a connected local channel runs as the calling user
// (SO_PEERCRED on Linux; the pipe server's token user on Windows). descriptor: the socket or pipe handle.
bool PeerIsSameUser(std::intptr_t descriptor);

}  // namespace platform
