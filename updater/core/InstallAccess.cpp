#include "InstallAccess.h"

#include <utility>

#include "FailureTrace.h"
#include "platform/paths.h"

namespace updater {

namespace {

InstallAccessHooks& Hooks() {
    static InstallAccessHooks hooks;
    return hooks;
}

bool FolderAcceptsNewFiles(const std::string& folder) {
    return Hooks().folderAcceptsNewFiles ? Hooks().folderAcceptsNewFiles(folder)
                                         : platform::FolderAcceptsNewFiles(folder);
}

platform::ElevatedStart StartElevated(const std::string& program, const std::string& folder) {
    return Hooks().startElevated ? Hooks().startElevated(program, folder)
                                 : platform::StartElevated(program, "", folder);
}

}  // namespace

InstallAccess ClaimInstallAccess(const std::string& folder, const std::string& updaterPath) {
    if (FolderAcceptsNewFiles(folder)) return InstallAccess::Writable;
    switch (StartElevated(updaterPath, folder)) {
        case platform::ElevatedStart::Started:
            return InstallAccess::ElevatedCopyStarted;
        case platform::ElevatedStart::Unavailable:
            return InstallAccess::PackageManaged;
        case platform::ElevatedStart::Declined:
            velquist::trace::Report(velquist::trace::Area::Update,
                                    "the administrator's rights to update " + folder + " were declined");
            return InstallAccess::NeedsAdministrator;
        case platform::ElevatedStart::Failed:
            break;
    }
    velquist::trace::Report(velquist::trace::Area::Update,
                            "the updater could not be started as an administrator for " + folder);
    return InstallAccess::NeedsAdministrator;
}

void SetInstallAccessHooksForTesting(InstallAccessHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace updater
