#include "ChannelLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace signer {

ChannelLock::~ChannelLock() { ::close(static_cast<int>(handle_)); }

std::unique_ptr<ChannelLock> ChannelLock::Take(const std::string& lockFile, std::string* error) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = "cannot open the lock file " + lockFile + ": " + std::strerror(errno);
        return nullptr;
    }
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const int code = errno;
        ::close(fd);
        *error = code == EWOULDBLOCK ? "another publisher is at work"
                                     : "cannot lock " + lockFile + ": " + std::strerror(code);
        return nullptr;
    }
    return std::unique_ptr<ChannelLock>(new ChannelLock(fd));
}

}  // namespace signer
