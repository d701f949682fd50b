/*
 * 137 is 128 plus SIGKILL's 9; _Exit runs only if raise returns.
 */
#include <csignal>
#include <cstdlib>

#include "KillSelf.h"

void KillSelf() {
    std::raise(SIGKILL);
    std::_Exit(137);
}
