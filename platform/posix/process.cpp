// Processes through /proc and pidfds.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "AsciiText.h"
#include "files.h"
#include "platform/paths.h"
#include "platform/process.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace platform {

namespace {

// waitid's P_PIDFD (Linux 5.4), which older headers do not name.
constexpr auto kWaitForPidfd = static_cast<idtype_t>(3);

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

int PidfdSendSignal(int fd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u));
}

// The full path of the process's executable; "" when it cannot be read (another user's process, a kernel
// thread, a process that has gone).
std::string ExePath(std::uint32_t pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    std::string_view path(buffer, static_cast<std::size_t>(n));
    // An executable that was replaced on disk (as the updater does) reads as "<path> (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
        path.remove_suffix(kDeleted.size());
    return std::string(path);
}

// The file name of the process's executable; false when it cannot be read.
bool ExeName(std::uint32_t pid, std::string& name) {
    const std::string path = ExePath(pid);
    std::size_t slash = path.rfind('/');
    name.assign(slash == std::string::npos ? path : path.substr(slash + 1));
    return !name.empty();
}

// The fourth field of /proc/<pid>/stat, after the name in parentheses (which may hold anything).
std::uint32_t ParentPid(std::uint32_t pid) {
    const std::optional<std::string> stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return 0;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos || close + 4 > stat->size()) return 0;
    const std::size_t start = close + 4;  // ") S "
    const std::size_t end = stat->find(' ', start);
    const std::optional<std::int64_t> parent =
        velquist::ParseInteger(std::string_view(*stat).substr(start, end - start), 0, 0xFFFFFFFF);
    return parent ? static_cast<std::uint32_t>(*parent) : 0;
}

long long NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

struct ProcessSnapshot::Impl {
    std::vector<std::uint32_t> pids;
    std::size_t next = 0;

    bool Read(ProcessEntry& entry) {
        while (next < pids.size()) {
            std::uint32_t pid = pids[next++];
            std::string name;
            if (ExeName(pid, name)) {
                entry.pid = pid;
                entry.exeName = std::move(name);
                entry.parentPid = ParentPid(pid);
                return true;
            }
        }
        return false;
    }
};

ProcessSnapshot::ProcessSnapshot(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ProcessSnapshot::ProcessSnapshot(ProcessSnapshot&&) noexcept = default;

ProcessSnapshot& ProcessSnapshot::operator=(ProcessSnapshot&&) noexcept = default;

ProcessSnapshot::~ProcessSnapshot() = default;

std::optional<ProcessSnapshot> ProcessSnapshot::Take() {
    const posix::DirHandle dir("/proc");
    if (dir.get() == nullptr) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name(e->d_name);
        if (name.empty() || name.size() > 10 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (const std::optional<std::int64_t> pid = velquist::ParseInteger(name, 1, 0xFFFFFFFF))
            impl->pids.push_back(static_cast<std::uint32_t>(*pid));
    }
    std::sort(impl->pids.begin(), impl->pids.end());
    return ProcessSnapshot(std::move(impl));
}

bool ProcessSnapshot::First(ProcessEntry& entry) {
    if (!impl_) return false;
    impl_->next = 0;
    return impl_->Read(entry);
}

bool ProcessSnapshot::Next(ProcessEntry& entry) { return impl_ && impl_->Read(entry); }

ProcessHandle ProcessHandle::OpenForTerminate(std::uint32_t pid) {
    ProcessHandle h;
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return h;
    int fd = PidfdOpen(static_cast<pid_t>(pid));
    if (fd < 0) return h;
    // The terminate right: may we signal it at all? Signal 0 checks without sending.
    if (PidfdSendSignal(fd, 0) != 0 && errno == EPERM) {
        ::close(fd);
        return h;
    }
    h.handle_ = fd;
    h.pid_ = pid;
    return h;
}

void ProcessHandle::Close() {
    if (valid()) ::close(static_cast<int>(handle_));
    handle_ = -1;
    pid_ = 0;
}

bool ProcessHandle::valid() const { return handle_ >= 0; }

bool ProcessHandle::Terminate(int graceMs) {
    if (!valid()) return false;
    int fd = static_cast<int>(handle_);
    if (PidfdSendSignal(fd, SIGTERM) != 0) return errno == ESRCH;  // already gone counts as ended
    if (WaitGone(graceMs)) return true;
    if (PidfdSendSignal(fd, SIGKILL) != 0) return errno == ESRCH;
    WaitGone(5000);
    return true;
}

bool ProcessHandle::WaitGone(int timeoutMs) {
    if (!valid()) return true;
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    long long deadline = NowMs() + std::max(timeoutMs, 0);
    for (;;) {
        long long left = std::max(0LL, deadline - NowMs());
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// /proc/<pid> is read only while the pidfd still names a live process: a pid reused meanwhile would answer
// for another process, so the checks ask the pidfd afterwards whether its process still runs.
bool ProcessHandle::IsCurrentUsersOwn() const {
    if (!valid()) return false;
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid_)).c_str(), &info) != 0) return false;
    return info.st_uid == ::geteuid() && PidfdSendSignal(static_cast<int>(handle_), 0) == 0;
}

std::string ProcessHandle::ImagePath() const {
    if (!valid()) return {};
    const std::string raw = ExePath(pid_);
    // A file removed since the start has no canonical form of its own: its folder's stands in.
    std::string path = CanonicalPath(raw);
    if (path.empty() && !raw.empty()) {
        const std::size_t slash = raw.rfind('/');
        const std::string folder = CanonicalPath(raw.substr(0, slash == 0 ? 1 : slash));
        if (!folder.empty()) path = (folder == "/" ? folder : folder + "/") + raw.substr(slash + 1);
    }
    if (PidfdSendSignal(static_cast<int>(handle_), 0) != 0) return {};
    return path;
}

std::optional<std::uint32_t> ProcessHandle::ExitCode() {
    if (exitCode_ || !valid()) return exitCode_;
    siginfo_t info{};
    if (::waitid(kWaitForPidfd, static_cast<id_t>(handle_), &info, WEXITED | WNOHANG) != 0 ||
        info.si_pid == 0)
        return std::nullopt;
    // A child ended by a signal reads as the shell shows it, 128 + the signal.
    exitCode_ =
        static_cast<std::uint32_t>(info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
    return exitCode_;
}

ProcessHandle AdoptProcessHandle(std::intptr_t handle, std::uint32_t pid) {
    ProcessHandle h;
    h.handle_ = handle;
    h.pid_ = pid;
    return h;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool CanStartElevated() { return false; }

ElevatedProcess StartElevated(const std::string&, const std::string&, const std::string&) {
    return {ElevatedStart::Unavailable, {}};
}

}  // namespace platform
