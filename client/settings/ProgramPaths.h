#pragma once
#include <string>
#include <string_view>

#include "ProgramFolder.h"

// The client's own files in the program folder (ProgramFolder.h): the skin and the settings.
namespace velquist {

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
