#pragma once
#include <functional>
#include <string>

#include "platform/process.h"

// Whether the user running the updater may replace the program's files, asked before anything is stopped.
namespace updater {

enum class InstallAccess {
    Writable,             // the program folder takes new files: the update goes ahead
    ElevatedCopyStarted,  // Windows: the updater runs again as an administrator; this one waits for it
    PackageManaged,       // Linux: a system install, which the package manager updates
    NeedsAdministrator,   // Windows: declined, not possible, or not safe over this channel
};

struct InstallAccessClaim {
    InstallAccess access = InstallAccess::NeedsAdministrator;
    platform::ProcessHandle elevatedCopy;  // ElevatedCopyStarted: the elevated updater, to wait for
};

// True when what the channel serves is known to come from the portal's owner: a manifest verified with the
// built-in update key, or a portal reached over https (its certificate checked).
bool ChannelIsAuthenticated(const std::string& portalBase, bool manifestVerified);

// A program folder that takes no new file is a system install (the same probe decides where config.ini's
// per-user copy goes). On Windows the updater at updaterPath is then started again with an administrator's
// rights and the given parameters (the system asks the user), but only for an authenticated channel:
// what a plain http channel serves could come from anyone on the way, and an administrator's rights would
// write it where every user runs it. On Linux such a folder belongs to the package manager.
// elevatedCopyStarted, when given, runs once the elevated copy has started, before it is handed the work.
InstallAccessClaim ClaimInstallAccess(const std::string& folder, const std::string& updaterPath,
                                      const std::string& parameters, bool channelAuthenticated,
                                      const std::function<void()>& elevatedCopyStarted = {});

// Tests decide whether the folder takes new files, whether the system can ask for an administrator's
// rights, and answer that request; empty functions return to the system's own.
struct InstallAccessHooks {
    std::function<bool(const std::string& folder)> folderAcceptsNewFiles;
    std::function<platform::ElevatedProcess(const std::string& program, const std::string& parameters,
                                            const std::string& folder)>
        startElevated;
    std::function<bool()> canStartElevated;
};
void SetInstallAccessHooksForTesting(InstallAccessHooks hooks);

}  // namespace updater
