/*
 * Turns SIGTERM, SIGINT and SIGHUP into readable events through a self-pipe. The handler writes
 * one byte to the non-blocking pipe; the caller polls the descriptor returned by
 * InstallTerminationRequests and then calls TakeTerminationRequests to drain it.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    // The handler's write can change errno, so it is restored for the code it interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

std::intptr_t InstallTerminationRequests() {
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    return g_pipe[0];
}

bool TakeTerminationRequests() {
    if (g_pipe[0] < 0) return false;
    bool pending = false;
    char buffer[64];
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) pending = true;
    return pending;
}

}  // namespace platform
