#pragma once
#include <filesystem>
#include <map>
#include <string>

// Relative path ("/" between names, UTF-8) -> content of every file below a folder, "<dir>" for every folder
// and "<link>" for every symbolic link (not followed), so that two listings compare the whole tree.
using FolderTree = std::map<std::string, std::string>;

FolderTree ReadFolderTree(const std::filesystem::path& root);
