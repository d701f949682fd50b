#pragma once
#include <string>

// The portal the updater updates from; the program folder and the client's file are ProgramFolder.h's.
namespace updater {

// The portal base address (or the test override), no trailing slash.
std::string PortalBase();
void SetPortalBaseForTesting(const std::string& base);

}  // namespace updater
