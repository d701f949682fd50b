#pragma once

// Ends the calling process at once, as a kill from outside would (SIGKILL; TerminateProcess on Windows):
// no destructor, no flush, no exit handler runs.
[[noreturn]] void KillSelf();
