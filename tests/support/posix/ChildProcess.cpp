/*
 * Starts a program with posix_spawn, its standard output piped back to the test and env's
 * variables set over the test's own, and tracks it through a pidfd so Wait can poll with a
 * timeout. Kill and the destructor reap the process, and done_ keeps it from being waited for
 * twice.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "TestFiles.h"

extern char** environ;

std::optional<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string item(*e);
        bool replaced = false;
        // A variable is dropped when its text starts with a name from env followed by '='.
        for (const auto& [k, v] : env) replaced = replaced || item.rfind(k + "=", 0) == 0;
        if (!replaced) envText.push_back(item);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string path = Str(program);
    std::vector<std::string> argText{path};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both ends out of the child, except the write end that dup2 puts on its
    // standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent then closes its own write end, so reads see end of file once the child's copy
    // closes.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    ChildProcess child;
    child.pid_ = static_cast<std::uint32_t>(pid);
    // May be -1; Wait then reports nothing.
    child.handle_ = ::syscall(SYS_pidfd_open, pid, 0u);
    child.out_ = pipeFds[0];
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), out_(other.out_), done_(other.done_) {
    other.pid_ = 0;
    other.handle_ = -1;
    other.out_ = -1;
    // done_ set to true keeps the moved-from object's destructor from killing the child.
    other.done_ = true;
}

ChildProcess::~ChildProcess() {
    Kill();
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (out_ >= 0) ::close(out_);
}

std::string ChildProcess::ReadLine() {
    // One byte at a time until a newline, end of file or an error; the newline is dropped and a
    // line without one is returned as it is.
    std::string line;
    char c = 0;
    while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::optional<ExitInfo> ChildProcess::Wait(int timeoutMs) {
    if (done_) return std::nullopt;
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    // The pidfd turns readable once the child exits; a timeout or error returns nothing and leaves
    // the child to be waited for again.
    if (handle_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid_), &status, 0) != static_cast<pid_t>(pid_)) return std::nullopt;
    done_ = true;
    ExitInfo info;
    info.signaled = WIFSIGNALED(status);
    info.code = info.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    return info;
}

void ChildProcess::Kill() {
    if (pid_ == 0 || done_) return;
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    // Retries the wait when a signal interrupts it, so the child is reaped.
    while (::waitpid(static_cast<pid_t>(pid_), nullptr, 0) < 0 && errno == EINTR) {
    }
    done_ = true;
}
