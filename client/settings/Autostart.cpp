#include "Autostart.h"

#include <optional>

#include "ProgramPaths.h"
#include "RunValue.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace velquist {

std::string Autostart::firstRunCommand() { return ClientExePath(); }

std::string Autostart::menuCommand() { return "\"" + ClientExePath() + " \"" + " /start"; }

bool Autostart::enable(const std::string& command) { return SetAutostartValue(kRunKey, command); }

bool Autostart::disable() { return DeleteAutostartValue(kRunKey); }

bool Autostart::isEnabled() {
    for (platform::RootKey root : {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser}) {
        std::optional<platform::RegistryKey> key = platform::RegistryKey::Open(root, kRunKey);
        if (key && key->GetString(kRunValueName)) return true;
    }
    return false;
}

}  // namespace velquist
