#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "AsciiText.h"

namespace platform::posix {

namespace {

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file mode mask, read without changing it (umask() would change it for every thread for a
// moment).
mode_t CurrentUmask() {
    FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char buffer[4096];
    const ssize_t got = fd.get() >= 0 ? ::read(fd.get(), buffer, sizeof buffer - 1) : -1;
    if (got > 0) {
        buffer[got] = '\0';
        if (const char* line = std::strstr(buffer, "\nUmask:")) {
            return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
        }
    }
    return 022;
}

std::string RandomSuffix() {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) << 32};
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix) c = kDigits[random() % 36];
    return suffix;
}

bool AllOf(std::string_view text, bool (*accept)(char)) {
    if (text.empty()) return false;
    for (char c : text)
        if (!accept(c)) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool ProcessIsGone(std::string_view pidText) {
    if (pidText.size() > 9) return true;
    // No number, or 0 (which kill() takes for the whole process group), names no writer that is gone.
    const std::optional<std::int64_t> pid = velquist::ParseInteger(pidText, 1, 999'999'999);
    return pid && *pid != ::getpid() && ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

// Whether entry is a temporary name of ours for file whose writer can no longer finish it.
bool IsStaleTemporary(const std::string& folder, std::string_view entry, const std::string& file) {
    // ".<file>.<pid>.<random>": its writer is gone when that process is.
    const std::string hidden = "." + file + ".";
    if (entry.substr(0, hidden.size()) == hidden) {
        std::string_view rest = entry.substr(hidden.size());
        const auto dot = rest.find('.');
        if (dot != std::string_view::npos && AllOf(rest.substr(0, dot), IsDigit) &&
            rest.size() - dot - 1 == 8 && AllOf(rest.substr(dot + 1), IsAlnum)) {
            return ProcessIsGone(rest.substr(0, dot));
        }
        // ".<file>.XXXXXX" of earlier versions carries no writer: only an old one is surely abandoned.
        if (rest.size() == 6 && AllOf(rest, IsAlnum)) {
            struct stat st {};
            const std::string full = folder + "/" + std::string(entry);
            return ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   std::time(nullptr) - st.st_mtime > 60;
        }
        return false;
    }
    // "<file>.tmp<pid>" of earlier versions of the desktop-entry writer.
    const std::string tmp = file + ".tmp";
    if (entry.substr(0, tmp.size()) == tmp && AllOf(entry.substr(tmp.size()), IsDigit)) {
        return ProcessIsGone(entry.substr(tmp.size()));
    }
    return false;
}

void RemoveStaleTemporaries(const std::string& folder, const std::string& file) {
    const DirHandle dir(folder);
    if (dir.get() == nullptr) return;
    std::string stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsStaleTemporary(folder, entry->d_name, file)) {
            stale = folder + "/" + entry->d_name;
            ::unlink(stale.c_str());
        }
    }
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    if (path.empty()) {
        errno = EINVAL;
        return false;
    }
    // A symbolic link keeps pointing where it did: the file it names is the one replaced.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A file nobody may write to, or that this user may not write to, stays as it is: the profile call
    // opens the file itself for writing and fails there, whatever the folder allows.
    if (existed && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return false;
    }

    const std::string folder = ParentFolder(target);
    const std::string name = NameOf(target);
    RemoveStaleTemporaries(folder, name);
    const std::string tempPrefix = folder + "/." + name + "." + std::to_string(::getpid()) + ".";

    // The new content is written to a file without a name where the system allows it, so that a process
    // that dies while writing leaves nothing behind; it gets a name only to be renamed over the old file.
    FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = fd.get() >= 0;
    std::string temp;
    if (!unnamed) {
        for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
            temp = tempPrefix + RandomSuffix();
            fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (fd.get() < 0 && errno != EEXIST) break;
        }
        if (fd.get() < 0) return false;
    }

    // An existing file keeps its mode; a new one gets what the mask leaves of 0666, as open() would give.
    const mode_t newMode = mode ? *mode : existed ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    bool ok = WriteAll(fd.get(), bytes) && ::fchmod(fd.get(), newMode) == 0;
    if (ok && existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Best effort: only a privileged process may hand the file to its old owner.
        [[maybe_unused]] const int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    ok = ok && ::fsync(fd.get()) == 0;
    if (ok && unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        ok = false;
        for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
            temp = tempPrefix + RandomSuffix();
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!ok && errno != EEXIST) break;
        }
        if (!ok) temp.clear();
    }
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        if (!temp.empty()) ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

bool FolderAcceptsNewFiles(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    std::string probe = folder + "/." + "velquist-probe." + std::to_string(::getpid()) + "." + RandomSuffix();
    fd.Reset(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    ::unlink(probe.c_str());
    return true;
}

}  // namespace platform::posix
