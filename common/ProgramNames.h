#pragma once
#include <string>

// The names both programs give their executables. Plain values; nothing fails.
namespace velquist {

// "Velquist.exe" on Windows, "Velquist" elsewhere: the client's file and image name (or the name a test
// gave it, so that no client of the machine is ever stopped by the tests).
std::string ClientExeName();
void SetClientExeNameForTesting(const std::string& name);
// "update.exe" on Windows, "update" elsewhere: the updater's file name.
std::string UpdaterExeName();

}  // namespace velquist
