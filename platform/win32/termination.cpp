#include "platform/termination.h"

namespace platform {

// A windowed program has no console to receive control events, and the updater ends the client with
// TerminateProcess; the end of the session reaches the toolkit's own event loop.
std::intptr_t InstallTerminationRequests() { return -1; }

bool TakeTerminationRequests() { return false; }

}  // namespace platform
