#pragma once
#include <string>

// Ends the programs of one install before the setup replaces or removes its files: every process of the
// current user whose image is the client or the updater in that very folder. Processes started from other
// folders, and those of other users, are left alone. Errors are results, never exceptions.
namespace setup {

enum class StopResult {
    NoneRunning,   // nothing of the folder runs (now)
    StillRunning,  // a program of the folder could not be ended
    Failed,        // the running processes cannot be listed, or the folder is no folder name
};

StopResult StopProgramsIn(const std::wstring& folder);

}  // namespace setup
