#pragma once
#include <functional>
#include <string>

#include "platform/process.h"

// Whether the user running the updater may replace the program's files, asked before anything is stopped.
namespace updater {

enum class InstallAccess {
    Writable,             // the program folder takes new files: the update goes ahead
    ElevatedCopyStarted,  // Windows: the updater runs again as an administrator; this one ends
    PackageManaged,       // Linux: a system install, which the package manager updates
    NeedsAdministrator,   // Windows: the user declined the consent prompt, or it could not be shown
};

// A program folder that takes no new file is a system install (the same probe decides where config.ini's
// per-user copy goes). On Windows the updater at updaterPath is then started again with an
// administrator's rights (the system asks the user); on Linux such a folder belongs to the package manager.
InstallAccess ClaimInstallAccess(const std::string& folder, const std::string& updaterPath);

// Tests decide whether the folder takes new files and answer the elevation request; empty functions
// return to the system's own.
struct InstallAccessHooks {
    std::function<bool(const std::string& folder)> folderAcceptsNewFiles;
    std::function<platform::ElevatedStart(const std::string& program, const std::string& folder)>
        startElevated;
};
void SetInstallAccessHooksForTesting(InstallAccessHooks hooks);

}  // namespace updater
