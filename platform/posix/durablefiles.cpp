/*
 * Creates, moves and replaces files and folders so that the result survives a crash: after each
 * change the file's data and the folder entries that changed are flushed with fsync. Replacing
 * writes a sibling ".tmp" file, syncs it, renames it over the target and then syncs the folder, so
 * the target holds either the old or the new content.
 */
#include "platform/durablefiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "files.h"

namespace platform {

namespace {

bool Sync(int fd) {
    // fsync is retried when a signal interrupts it; any other error fails.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Keeps errno of the failure that counts across the clean-up.
bool Failed(const std::string& leftover) {
    const int error = errno;
    // unlink may change errno, so the original failure's errno is restored afterwards.
    if (!leftover.empty()) ::unlink(leftover.c_str());
    errno = error;
    return false;
}

}  // namespace

bool FlushFile(const std::string& path) {
    // fsync needs no write access on Linux: a read-only descriptor flushes the file's data too.
    posix::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // The result of Close counts as well, since a late write error can show up there.
    return fd.get() >= 0 && Sync(fd.get()) && fd.Close();
}

bool FlushFolder(const std::string& path) {
    posix::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && Sync(fd.get()) && fd.Close();
}

bool MakeFolderDurably(const std::string& path) {
    // This fails when the folder already exists (mkdir gives EEXIST); the mask trims 0777. The
    // parent is synced so the new entry lasts.
    return ::mkdir(path.c_str(), 0777) == 0 && FlushFolder(posix::ParentFolder(path));
}

bool MoveDurably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    const std::string toFolder = posix::ParentFolder(to);
    const std::string fromFolder = posix::ParentFolder(from);
    // A rename changes the entries of both folders, so both are synced, and a single folder only
    // once.
    return FlushFolder(toFolder) && (fromFolder == toFolder || FlushFolder(fromFolder));
}

bool ReplaceFileDurably(const std::string& path, std::string_view bytes) {
    // The temporary name is fixed and truncated on open; O_NOFOLLOW refuses a link at that name.
    const std::string temp = path + ".tmp";
    posix::FileDescriptor fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) return false;
    // The data is synced before the rename, so the target name never points at incomplete content;
    // on failure the temporary file is removed.
    if (!posix::WriteAll(fd.get(), bytes) || !Sync(fd.get()) || !fd.Close()) return Failed(temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) return Failed(temp);
    return FlushFolder(posix::ParentFolder(path));
}

}  // namespace platform
