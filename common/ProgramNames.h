#pragma once
#include <string>

// The names both programs give their executables. Plain values; nothing fails.
namespace velquist {

// "Velquist.exe" on Windows, "Velquist" elsewhere: the client's file and image name.
std::string ClientExeName();
// "update.exe" on Windows, "update" elsewhere: the updater's file name.
std::string UpdaterExeName();

}  // namespace velquist
