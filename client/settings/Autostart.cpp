#include "Autostart.h"

#include <optional>

#include "ProgramPaths.h"
#include "RunValue.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace velquist {

namespace {

// The client as the system can start it at logon: in a folder past MAX_PATH by its short form (Windows).
std::string StartableClient() {
    const std::string path = ClientExePath();
    const std::string startable = platform::StartablePath(path);
    return startable.empty() ? path : startable;
}

}  // namespace

std::string Autostart::firstRunCommand() { return StartableClient(); }

std::string Autostart::menuCommand() { return "\"" + StartableClient() + " \"" + " /start"; }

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
