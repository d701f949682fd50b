/*
 * Decides whether this process is the first for a key. It finds a folder that only this user can
 * enter, opens "<key>.lock" there and tries a non-blocking exclusive flock; the result records the
 * owner or other-instance state, the channel path folder/key and, on failure, a readable reason in
 * error_. The held descriptor keeps the lock until the InstanceLock is destroyed. PeerIsSameUser
 * checks that a connected socket's peer runs as this user.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files.h"

namespace platform {

namespace {

// A folder that only this user can enter: a folder (not a link), ours, closed to group and others.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    // lstat rejects a symbolic link even when it points to a private folder; 077 means no group or
    // other bits at all.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::optional<std::string> PrivateFolder(std::string& error) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        // XDG_RUNTIME_DIR is used only when it passes the check; otherwise the reason is kept and
        // the temporary folder is tried.
        if (IsPrivateFolder(runtime)) return std::string(runtime);
        error = std::string("XDG_RUNTIME_DIR ") + runtime + " is not a private folder of this user; ";
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    const std::string stem = base + "/velquist-" + std::to_string(::geteuid());
    // Someone else may have taken the name first: the next names in a fixed order, the same for every start.
    for (int n = 0; n < 10; ++n) {
        // Example for euid 1000: /tmp/velquist-1000, then /tmp/velquist-1000.1 up to .9.
        const std::string folder = n == 0 ? stem : stem + "." + std::to_string(n);
        // An existing folder is taken only when it is private and ours; a foreign one makes the
        // search go on to the next name.
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
            if (IsPrivateFolder(folder)) return folder;
            continue;
        }
        // Any other mkdir error ends the search at once.
        error += "cannot make " + folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    error += "every folder name under " + base + " is taken by someone else";
    return std::nullopt;
}

}  // namespace

struct InstanceLock::Impl {
    posix::FileDescriptor lock{-1};
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::Acquire(const std::string& key) {
    InstanceLock result(std::make_unique<Impl>());
    posix::FileDescriptor& lock = result.impl_->lock;
    const std::optional<std::string> folder = PrivateFolder(result.error_);
    // Without a folder the result has no channel and no lock, and error_ holds the reason.
    if (!folder) return result;
    result.channel_ = *folder + "/" + key;
    const std::string lockPath = result.channel_ + ".lock";
    lock.Reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        result.error_ = "cannot open " + lockPath + ": " + std::strerror(errno);
        return result;
    }
    // The lock lasts as long as the descriptor stays open, so it goes with the InstanceLock or the
    // process.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        result.state_ = State::Owner;
    } else if (errno == EWOULDBLOCK) {
        result.state_ = State::OtherInstance;
        lock.Close();
    } else {
        result.error_ = "cannot lock " + lockPath + ": " + std::strerror(errno);
        lock.Close();
    }
    return result;
}

bool PeerIsSameUser(std::intptr_t descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED on a connected local socket gives the peer's credentials; failure counts as a
    // different user.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid();
}

}  // namespace platform
