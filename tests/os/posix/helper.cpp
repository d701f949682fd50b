// Stand-in program for the tests. With VQ_RECORD_FILE set it writes where it runs from and its arguments
// into that file, one per line, and ends. Otherwise it reports "ready" on its standard output and waits
// until it is ended ("ignore-term": it ignores SIGTERM); after a minute it ends by itself. "as-user <id>"
// (run as root): it becomes that user and group and starts its own file again, so that the same image in
// the same folder runs as another user, its process owned by that user.
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("VQ_RECORD_FILE")) {
        // Written beside it and renamed, so that the record appears complete or not at all.
        std::string part = std::string(record) + ".part";
        std::FILE* f = std::fopen(part.c_str(), "w");
        if (!f) return 2;
        char exe[PATH_MAX] = {};
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::fprintf(f, "%s\n", n > 0 ? exe : "?");
        for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
        return std::rename(part.c_str(), record) == 0 ? 0 : 2;
    }
    if (argc > 2 && std::strcmp(argv[1], "as-user") == 0) {
        char exe[PATH_MAX] = {};
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        const auto id = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        // Started over as that user, as the user's own programs start (a process that merely changed its
        // user may count as not dumpable, and /proc then shows it as root's).
        if (n <= 0 || ::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) return 3;
        char* const again[] = {argv[0], nullptr};
        ::execv(exe, again);
        return 4;
    }
    if (argc > 1 && std::strcmp(argv[1], "ignore-term") == 0) ::signal(SIGTERM, SIG_IGN);
    std::printf("ready\n");
    std::fflush(stdout);
    ::alarm(60);
    for (;;) ::pause();
}
