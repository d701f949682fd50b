#include "ProgramPaths.h"

#include <algorithm>

#include "ClientState.h"
#include "platform/paths.h"

namespace velquist {

std::string SkinFolder() { return ProgramPath("\\Skin\\" + SkinName + "\\"); }

std::string SkinIniPath() { return SkinFolder() + "Skin.ini"; }

std::string ConfigIniPath() {
    std::string user = UserConfigIniPath();
    if (!user.empty() && platform::PathExists(platform::ResolveExistingPath(user))) return user;
    return ProgramConfigIniPath();
}

std::string ProgramConfigIniPath() { return ProgramPath("\\config.ini"); }

std::string UserConfigIniPath() {
    const std::string folder = platform::UserSettingsFolder();
    if (folder.empty()) return {};
    const char sep = platform::PathSeparator();
    return folder + sep + "Velquist" + sep + "config.ini";
}

}  // namespace velquist
