/*
 * Decides how the updater may change an install folder: it writes the folder directly, hands the
 * work to a copy of itself started with administrator's rights, asks the user for those rights, or
 * leaves the folder to a package manager. Each platform call goes through a hook that tests can
 * set; an empty hook falls back to the platform function. The hooks are one shared static set, and
 * SetInstallAccessHooksForTesting replaces them all at once.
 */
#include "InstallAccess.h"

#include <string_view>
#include <utility>

#include "FailureTrace.h"
#include "platform/paths.h"

namespace updater {

namespace {

// Function-local static, built on first use, so every wrapper below reads the same hooks.
InstallAccessHooks& Hooks() {
    static InstallAccessHooks hooks;
    return hooks;
}

bool FolderAcceptsNewFiles(const std::string& folder) {
    return Hooks().folderAcceptsNewFiles ? Hooks().folderAcceptsNewFiles(folder)
                                         : platform::FolderAcceptsNewFiles(folder);
}

bool CanStartElevated() {
    return Hooks().canStartElevated ? Hooks().canStartElevated() : platform::CanStartElevated();
}

platform::ElevatedProcess StartElevated(const std::string& program, const std::string& parameters,
                                        const std::string& folder) {
    return Hooks().startElevated ? Hooks().startElevated(program, parameters, folder)
                                 : platform::StartElevated(program, parameters, folder);
}

void Report(const std::string& what) { velquist::trace::Report(velquist::trace::Area::Update, what); }

}  // namespace

bool ChannelIsAuthenticated(const std::string& portalBase, bool manifestVerified) {
    constexpr std::string_view kHttps = "https://";
    return manifestVerified ||
           (portalBase.size() > kHttps.size() && portalBase.compare(0, kHttps.size(), kHttps) == 0);
}

InstallAccessClaim ClaimInstallAccess(const std::string& folder, const std::string& updaterPath,
                                      const std::string& parameters, bool channelAuthenticated,
                                      const std::function<void()>& elevatedCopyStarted) {
    // A writable folder needs no rights at all; only when none can be asked for is the folder
    // taken as package managed.
    if (FolderAcceptsNewFiles(folder)) return {InstallAccess::Writable, {}};
    if (!CanStartElevated()) return {InstallAccess::PackageManaged, {}};
    // An unauthenticated channel never gets an elevated copy started, even where one could be.
    if (!channelAuthenticated) {
        Report("no administrator's rights are asked for to update " + folder +
               " from a channel that is neither signed nor reached over https");
        return {InstallAccess::NeedsAdministrator, {}};
    }
    platform::ElevatedProcess started = StartElevated(updaterPath, parameters, folder);
    switch (started.status) {
        case platform::ElevatedStart::Started:
            // Started without a valid process handle falls through to the same report and result
            // as Failed.
            if (started.process.valid()) {
                if (elevatedCopyStarted) elevatedCopyStarted();
                return {InstallAccess::ElevatedCopyStarted, std::move(started.process)};
            }
            break;
        case platform::ElevatedStart::Unavailable:
            return {InstallAccess::PackageManaged, {}};
        case platform::ElevatedStart::Declined:
            Report("the administrator's rights to update " + folder + " were declined");
            return {InstallAccess::NeedsAdministrator, {}};
        case platform::ElevatedStart::Failed:
            break;
    }
    Report("the updater could not be started as an administrator for " + folder);
    return {InstallAccess::NeedsAdministrator, {}};
}

// Fields left empty bring back the platform behaviour for that call.
void SetInstallAccessHooksForTesting(InstallAccessHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace updater
