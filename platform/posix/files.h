#pragma once
// File helpers shared by the posix implementation: descriptor and directory owners, the kind of a path, and
// the one writer that replaces a file in a single step (config.ini, autostart entries and shortcuts all go
// through it).
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// An open directory stream (null when opendir failed); closed when it goes out of scope.
class DirHandle {
public:
    explicit DirHandle(const std::string& folder) : dir_(::opendir(folder.c_str())) {}
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// True when path names a regular file, or a folder, following links.
// Writes all of bytes to fd, going on after interruptions; false on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);

// The folder part of path: "." without a slash, "/" for a name in the root.
std::string ParentFolder(const std::string& path);

// Replaces the file at path with bytes in one step. The content is written to an unnamed file where the
// file system has them and gets a name (".<file>.<pid>.<random>") only for the rename over the old file;
// such names left by a process that died in between, and those of earlier versions, are removed at the
// next write of the same file. The folder is synced after the rename. An existing file keeps its mode
// unless mode is given; a file without any write permission is refused, as a read-only file is on
// Windows. errno tells why on false.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode);

// True when a new file can be made in folder right now (made and removed again without a trace).
bool FolderAcceptsNewFiles(const std::string& folder);

}  // namespace platform::posix
