#pragma once
#include <string>
#include <string_view>

#include "ProgramNames.h"

// The program folder and the paths within it that everything else builds on.
namespace velquist {

// The program folder, without a trailing separator. Defaults to the executable's folder; tests point it
// at a temporary folder with SetProgramFolder.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

// ProgramFolder() followed by tail, a literal written with '\\' (or '/') separators as the program's own
// texts give it ("\\config.ini", "\\Skin\\"); the separators become the system's own.
std::string ProgramPath(std::string_view tail);

// The client's program file: program folder + separator + ClientExeName().
std::string ClientExePath();

// program folder + "\\Skin\\" + SkinName + "\\" and + "Skin.ini".
std::string SkinFolder();
std::string SkinIniPath();

// The settings file in use: the per-user copy when it exists, otherwise program folder + "\\config.ini".
// An installed program folder is read-only for users; their settings then live in the per-user copy.
std::string ConfigIniPath();
// program folder + "\\config.ini".
std::string ProgramConfigIniPath();
// The per-user copy: %LOCALAPPDATA%\Velquist\config.ini, $XDG_CONFIG_HOME/Velquist/config.ini; empty when
// the user has no settings folder.
std::string UserConfigIniPath();

}  // namespace velquist
