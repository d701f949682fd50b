#include "ProgramPaths.h"

#include <algorithm>

#include "ClientState.h"
#include "platform/paths.h"

namespace velquist {

namespace {

std::string& ProgramFolderStorage() {
    static std::string folder = platform::ExecutableFolder();
    return folder;
}

}  // namespace

const std::string& ProgramFolder() { return ProgramFolderStorage(); }

void SetProgramFolder(std::string folder) { ProgramFolderStorage() = std::move(folder); }

std::string ProgramPath(std::string_view tail) {
    std::string path = ProgramFolder();
    path.append(tail);
    const char sep = platform::PathSeparator();
    std::replace_if(
        path.begin() + static_cast<std::ptrdiff_t>(ProgramFolder().size()), path.end(),
        [](char c) { return c == '\\' || c == '/'; }, sep);
    return path;
}

std::string ClientExePath() { return ProgramPath("\\" + ClientExeName()); }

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
