/*
 * Answers the platform's path questions for POSIX systems: it finds the running executable's
 * folder through /proc/self/exe, checks and canonicalises paths, reads whole files, and creates,
 * removes and lists folder trees. FileExists and ResolveExistingPath share ResolveIgnoringCase.
 * That helper first tries the exact path and only then scans each folder along the way for a name
 * that differs only in letter case. Separator, suffix, SamePath, StartablePath and the ANSI/UTF-8
 * conversions need no work here and return their input or a constant.
 */
#include "platform/paths.h"

#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AsciiText.h"

namespace platform {

char PathSeparator() { return '/'; }

std::string_view ExeSuffix() { return ""; }

std::string ExecutableFolder() {
    // Starts at PATH_MAX and doubles. readlink does not terminate the string, and a result that
    // fills the buffer may be cut short, so only a length below the buffer size is trusted.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.find_last_of('/');
            if (slash == std::string::npos) return {};
            // An executable directly under the root, such as "/prog", has its slash at 0 and
            // yields "/" rather than an empty folder.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    // Goes through the case-insensitive lookup, so "/d/README" finds "/d/ReadMe". A directory at
    // the path gives false.
    return !path.empty() && posix::IsRegularFile(ResolveExistingPath(path));
}

std::string CanonicalPath(const std::string& path) {
    if (path.empty()) return {};
    // With a null buffer, realpath allocates the result with malloc, which is why it is freed
    // below. A path that does not exist gives an empty string.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// A plain byte comparison, so letter case and unnormalised forms such as "a/./b" count as
// different.
bool SamePath(std::string_view a, std::string_view b) { return a == b; }

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Makes one level only, with 0777 narrowed by the umask. It fails when the folder already exists
// or its parent is missing.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::optional<std::string> ReadFileBytes(const std::string& path) {
    posix::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    // A directory can be opened read-only, so it is refused here instead of being read.
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    return posix::ReplaceFile(path, bytes, std::nullopt);
}

namespace {

// The entry of the folder at path (a folder or a regular file, as asked) whose name equals path's last
// component but for letter case; folders on the way are matched the same way.
std::optional<std::string> ResolveIgnoringCase(const std::string& path, bool wantFolder) {
    // For a file, anything already at the exact path counts, so the folder scan runs only when
    // nothing is there.
    if (wantFolder ? posix::IsDirectory(path) : PathExists(path)) return path;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string folder = slash == std::string::npos ? std::string(".") : posix::ParentFolder(path);
    // A slash at 0 means the parent is the root, which needs no lookup. Otherwise a missing parent
    // is itself resolved by case: "/Data/CONFIG/x.ini" first resolves "/Data/CONFIG", then scans
    // it.
    if (slash != std::string::npos && slash != 0 && !posix::IsDirectory(folder)) {
        std::optional<std::string> resolved = ResolveIgnoringCase(folder, true);
        if (!resolved) return std::nullopt;
        folder = *resolved;
    }
    const posix::DirHandle dir(folder);
    if (dir.get() == nullptr) return std::nullopt;
    // Several spellings may exist side by side here; take the first by byte order so the choice is stable.
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        if (!velquist::EqualsIgnoreAsciiCase(candidate, name)) continue;
        const std::string full = slash == std::string::npos ? std::string(candidate)
                                 : folder == "/"            ? "/" + std::string(candidate)
                                                            : folder + "/" + std::string(candidate);
        if (!(wantFolder ? posix::IsDirectory(full) : posix::IsRegularFile(full))) continue;
        // Example: "README" sorts before "ReadMe" because 'E' (0x45) is below 'e' (0x65).
        if (!best || full < *best) best = full;
    }
    return best;
}

}  // namespace

std::string ResolveExistingPath(const std::string& path) {
    if (path.empty()) return path;
    // When no spelling matches, the input comes back unchanged.
    return ResolveIgnoringCase(path, false).value_or(path);
}

bool FolderAcceptsNewFiles(const std::string& folder) { return posix::FolderAcceptsNewFiles(folder); }

std::string UserSettingsFolder() {
    // Only absolute values are used; a relative or empty XDG_CONFIG_HOME falls through to HOME,
    // and an empty result means neither is usable.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    if (posix::IsDirectory(path)) return true;
    const std::string parent = posix::ParentFolder(path);
    // Parents are made first, recursively; the comparison stops the recursion on a path that is
    // its own parent.
    if (parent != path && !posix::IsDirectory(parent) && !MakeFolders(parent)) return false;
    // EEXIST with a directory now present means another creator got there first, which still
    // counts as success.
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && posix::IsDirectory(path));
}

bool RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The root alone is refused; a link is removed, not followed, wherever it points.
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || full == "/") return false;
    std::filesystem::remove_all(path, ec);
    // The error is copied into errno so that LastErrorText can describe it.
    if (ec) errno = ec.value();
    return !ec;
}

std::optional<std::vector<std::string>> FilesUnder(const std::string& folder) {
    std::error_code ec;
    std::vector<std::string> files;
    // A link is not followed: it is listed as what it is, a file of the folder.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // symlink_status looks at the link itself. A link to a folder is therefore listed as an
        // entry, not entered.
        const std::filesystem::file_type type = it->symlink_status(ec).type();
        if (ec) break;
        // Every entry that is not a directory is listed, including links, sockets and pipes.
        if (type != std::filesystem::file_type::directory) files.push_back(it->path().string());
    }
    if (ec) {
        errno = ec.value();
        return std::nullopt;
    }
    return files;
}

std::string StartablePath(const std::string& path) { return path; }

// Must run before any other call that could overwrite errno.
std::string LastErrorText() { return std::strerror(errno); }

std::string Utf8ToAnsi(std::string_view utf8) { return std::string(utf8); }

std::string AnsiToUtf8(std::string_view ansi) { return std::string(ansi); }

}  // namespace platform
