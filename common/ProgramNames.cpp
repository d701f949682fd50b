/*
 * Gives the programs' executable names, each built from a fixed stem and the platform's executable
 * suffix.
 */
#include "ProgramNames.h"

#include "platform/paths.h"

namespace velquist {

namespace {

std::string& ClientNameOverride() {
    static std::string name;
    return name;
}

}  // namespace

std::string ClientExeName() {
    // A non-empty test name takes precedence, and setting "" restores the default name.
    if (!ClientNameOverride().empty()) return ClientNameOverride();
    return "Velquist" + std::string(platform::ExeSuffix());
}

void SetClientExeNameForTesting(const std::string& name) { ClientNameOverride() = name; }

std::string UpdaterExeName() { return "update" + std::string(platform::ExeSuffix()); }

}  // namespace velquist
