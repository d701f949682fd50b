#include "PortalProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

PortalProcess::~PortalProcess() {
    if (pid_ > 0) Stop();
}

bool PortalProcess::Start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> all{VQ_PORTAL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    if (pid_ < 0) return false;
    std::string line;
    char c = 0;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    const std::string marker = "http://127.0.0.1:";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return false;
    port_ = std::stoi(line.substr(at + marker.size()));
    return port_ > 0;
}

int PortalProcess::Stop(bool signal) {
    if (pid_ <= 0) return -1;
    if (signal) kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, std::size_t(n));
    close(out_);
    out_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
