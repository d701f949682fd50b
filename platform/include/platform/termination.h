#pragma once
#include <cstdint>

// Requests from the system to end the program (SIGTERM, SIGINT and SIGHUP on POSIX) arrive as
// readable bytes on a descriptor that the user-interface thread's event loop watches, so the program
// ends through its own exit path. Where the system has no such requests for a windowed program
// (Windows: the session end reaches the toolkit itself), nothing is installed.
namespace platform {

// Installs the handlers once per process. Returns the descriptor to watch for reading, or -1 when
// there is none on this system or it could not be set up.
std::intptr_t InstallTerminationRequests();

// Reads and discards the pending bytes; true when at least one request was pending.
bool TakeTerminationRequests();

}  // namespace platform
