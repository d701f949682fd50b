/*
 * Code 137 matches the POSIX kill; _Exit covers a returning call.
 */
#include <windows.h>

#include <cstdlib>

#include "KillSelf.h"

void KillSelf() {
    TerminateProcess(GetCurrentProcess(), 137);
    std::_Exit(137);
}
