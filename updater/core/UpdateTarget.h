#pragma once
#include <string>

// Where the updater works: its own folder, the client's file name, the portal. Tests point the
// folder and the portal elsewhere.
namespace updater {

// The program folder: the updater's own executable folder (or the test override), no trailing separator.
std::string ProgramFolder();
// Points ProgramFolder elsewhere; "" returns to the executable's folder.
void SetProgramFolderForTesting(const std::string& folder);

// The portal base address (or the test override), no trailing slash.
std::string PortalBase();
void SetPortalBaseForTesting(const std::string& base);

// velquist::ClientExeName() ("Velquist.exe" / "Velquist"), or the name a test gave: the client's file and
// image name.
std::string ClientExeName();
// Tests give the client another name, so that no client of the machine is ever stopped by them.
void SetClientExeNameForTesting(const std::string& name);

// The client's program file: program folder + separator + ClientExeName().
std::string ClientExePath();

}  // namespace updater
