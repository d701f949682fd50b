#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

// Finding a running process by the file name of its executable. Built into both programs, each with the
// comparison it needs.
namespace velquist {

enum class NameCompare {
    IgnoreCase,  // the client: letter case does not matter
    Exact,       // the updater: equal character for character
};

// Opens the first process of the snapshot whose image name matches, with the terminate right alone. Only
// the first match is tried; an empty handle when none matches or the match cannot be opened.
platform::ProcessHandle FindProcess(const std::string& imageName, NameCompare compare);

// Opens every process of the calling user (on Windows, also of the caller's session) whose executable is the
// file imageName in folder, the paths compared as the system compares them; other folders' copies and other
// users' processes are left out. nullopt when the processes cannot be listed or the folder does not exist.
std::optional<std::vector<platform::ProcessHandle>> FindProgramInFolder(const std::string& folder,
                                                                        const std::string& imageName);

}  // namespace velquist
