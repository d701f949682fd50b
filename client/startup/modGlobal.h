#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Process-wide start-up state of the client and the program-folder paths everything else builds on.
namespace velquist {

// The skin in use; set once by the start-up to "default".
extern std::string SkinName;
// Number of the selected portal tab; 1 after start-up, changed by the tabs.
extern std::int16_t SelectedTab;

// The program folder, without a trailing separator. Defaults to the executable's folder; tests point it
// at a temporary folder with SetAppPath.
const std::string& AppPath();
void SetAppPath(std::string folder);

// AppPath() followed by tail, a literal written with '\\' (or '/') separators as the program's own texts
// give it ("\\config.ini", "\\Skin\\"); the separators become the system's own.
std::string ProgramPath(std::string_view tail);

// The client's and the updater's executable file names on this system ("Velquist.exe" / "Velquist").
std::string ClientExeName();
std::string UpdaterExeName();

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
