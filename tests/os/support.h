#pragma once
// What the OS-layer tests need around them besides the shared test support: the helper program they start
// under the names they need. One implementation per system.
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "Environment.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace ostest {

namespace fs = std::filesystem;

// ".exe" on Windows, "" elsewhere.
std::string ExeSuffix();

// Folder of the running test executable (the helper program is built beside it).
fs::path SelfFolder();
inline fs::path HelperPath() { return SelfFolder() / U8("os_helper" + ExeSuffix()); }

// A copy of the helper program at to (folders made as needed), executable.
void CopyHelper(const fs::path& to);

// The way a process ended through ProcessHandle::Terminate: by SIGTERM (POSIX), exit code 0 (Windows).
void ExpectEndedByTerminate(const ExitInfo& exit);

}  // namespace ostest
