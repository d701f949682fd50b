#pragma once
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace platform {

// The setup toolkit's shortcut maker: makes a shortcut named linkName to targetPath with arguments in
// folder, a path relative to the named parent folder ("$(Programs)": the Start menu's Programs folder).
// Returns non-zero when the shortcut was made, 0 when not (for instance because the folder does not exist).
// Windows: a .lnk through IShellLink in the user's folders. Linux: an executable .desktop file with the
// icon found beside the program; "..\\..\\桌面" and "..\\..\\Desktop" name the user's desktop folder
// (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/桌面 and ~/Desktop), "." and ".." the applications folder
// ($XDG_DATA_HOME/applications), "启动" the user's autostart folder. An entry that already holds what
// it should is not written again.
std::int32_t fCreateShellLink(const std::string& folder, const std::string& linkName,
                              const std::string& targetPath, const std::string& arguments, bool isPrivate,
                              const std::string& parent);

}  // namespace platform
