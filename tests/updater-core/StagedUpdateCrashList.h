#pragma once
#include "FolderTree.h"

// The list that staged_update_crash installs and the tests check.
namespace crashlist {

// The program folder before the update.
inline const FolderTree kOld = {
    {"Velquist.exe", "old client"}, {"update.exe", "old updater"},         {"Skin", "<dir>"},
    {"Skin/default", "<dir>"},      {"Skin/default/Skin.ini", "old skin"},
};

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
