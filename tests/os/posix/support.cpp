#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace ostest {

std::string ExeSuffix() { return ""; }

fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void SetEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

TempDir::TempDir() {
    std::string pattern = Str(fs::temp_directory_path() / "vq-os-XXXXXX");
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::optional<Child> Child::Start(const fs::path& program, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string item(*e);
        bool replaced = false;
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
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    Child child;
    child.pid_ = static_cast<std::uint32_t>(pid);
    child.handle_ = ::syscall(SYS_pidfd_open, pid, 0u);
    child.out_ = pipeFds[0];
    return child;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), out_(other.out_), done_(other.done_) {
    other.pid_ = 0;
    other.handle_ = -1;
    other.out_ = -1;
    other.done_ = true;
}

Child::~Child() {
    if (pid_ != 0 && !done_) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    }
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (out_ >= 0) ::close(out_);
}

std::string Child::ReadLine() {
    std::string line;
    char c = 0;
    while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::optional<ExitInfo> Child::Wait(int timeoutMs) {
    if (done_) return std::nullopt;
    pollfd p{static_cast<int>(handle_), POLLIN, 0};
    if (handle_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid_), &status, 0) != static_cast<pid_t>(pid_)) return std::nullopt;
    done_ = true;
    ExitInfo info;
    info.signaled = WIFSIGNALED(status);
    info.code = info.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    return info;
}

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

}  // namespace ostest
