#pragma once

// The list that staged_update_crash installs and the test checks.
namespace crashlist {

struct File {
    const char* entry;
    const char* name;
    const char* content;
};

// Replaced files, a file in an existing folder, files in a folder the commit makes.
inline constexpr File kFiles[] = {
    {"Velquist.exe", "Velquist.exe", "new client"}, {"Skin/default/Skin.ini", "Skin.ini", "new skin"},
    {"fresh/one.txt", "one.txt", "new one"},        {"Skin/default/extra.ini", "extra.ini", "new extra"},
    {"fresh/two.txt", "two.txt", "new two"},        {"update.exe", "update.exe", "new updater"},
};

// Where the obstacle appears: the place of a new file.
inline constexpr const char* kObstacle = "Skin/default/extra.ini";

}  // namespace crashlist
