// Stand-in program for the tests: waits until it is ended; after a minute it ends by itself.
#include <windows.h>

int main() {
    ::Sleep(60000);
    return 3;
}
