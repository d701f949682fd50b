#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Shortcut creation in the folders of the Start menu's tree.
namespace velquist {

// Where a shortcut goes; any other value makes nothing.
enum class ShortcutPlace : std::int32_t { Desktop = 1, StartupFolder = 2, Programs = 3, StartMenu = 4 };

// Signature of the setup toolkit's shortcut maker (platform::fCreateShellLink); replaceable in tests.
using ShortcutMaker = std::function<std::int32_t(const std::string& folder, const std::string& linkName,
                                                 const std::string& target, const std::string& arguments,
                                                 bool isPrivate, const std::string& parent)>;

void CreateShortcut(ShortcutPlace place, const std::string& linkName, const std::string& target);
void CreateShortcut(ShortcutPlace place, const std::string& linkName, const std::string& target,
                    const ShortcutMaker& maker);

}  // namespace velquist
