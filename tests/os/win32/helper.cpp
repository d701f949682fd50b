// Stand-in program for the tests: waits until it is ended; after a minute it ends by itself. With the
// arguments "exit N" it ends at once with exit code N.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    ::Sleep(60000);
    return 3;
}
