// Stand-in program for the tests. With VQ_RECORD_FILE set it writes where it runs from and its arguments
// into that file, one per line, and ends. Otherwise it reports "ready" on its standard output and waits
// until it is ended ("ignore-term": it ignores SIGTERM); after a minute it ends by itself.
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
    if (argc > 1 && std::strcmp(argv[1], "ignore-term") == 0) ::signal(SIGTERM, SIG_IGN);
    std::printf("ready\n");
    std::fflush(stdout);
    ::alarm(60);
    for (;;) ::pause();
}
