#include "UpdateTarget.h"

#include "ProgramNames.h"
#include "platform/paths.h"
#include "velquist/BuildConfig.h"

namespace updater {

namespace {

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

std::string& PortalOverride() {
    static std::string base;
    return base;
}

std::string& ClientNameOverride() {
    static std::string name;
    return name;
}

}  // namespace

std::string ProgramFolder() {
    if (!FolderOverride().empty()) return FolderOverride();
    return platform::ExecutableFolder();
}

void SetProgramFolderForTesting(const std::string& folder) { FolderOverride() = folder; }

std::string PortalBase() {
    if (!PortalOverride().empty()) return PortalOverride();
    return velquist::build::kPortalBase;
}

void SetPortalBaseForTesting(const std::string& base) { PortalOverride() = base; }

std::string ClientExeName() {
    if (!ClientNameOverride().empty()) return ClientNameOverride();
    return velquist::ClientExeName();
}

void SetClientExeNameForTesting(const std::string& name) { ClientNameOverride() = name; }

std::string ClientExePath() { return ProgramFolder() + platform::PathSeparator() + ClientExeName(); }

}  // namespace updater
