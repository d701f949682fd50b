#pragma once
// What the OS-layer tests need around them besides the shared test support: the helper program they start
// under the names they need. One implementation per system.
#include <filesystem>
#include <string>
#include <vector>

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

// The UTF-8 path as the test's own file calls take it whatever its length ("\\?\" form on Windows).
fs::path AnyLengthPath(const std::string& path);

// The names in the folder at a UTF-8 path of any length, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

// A copy of the helper program at to (folders made as needed), executable.
void CopyHelper(const fs::path& to);

// The way a process ended through ProcessHandle::Terminate: by SIGTERM (POSIX), exit code 0 (Windows).
void ExpectEndedByTerminate(const ExitInfo& exit);

}  // namespace ostest
