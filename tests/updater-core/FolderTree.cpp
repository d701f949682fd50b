/*
 * Walks every entry below a folder and files it under its slash-separated relative path, so two
 * trees compare with one map equality.
 */
#include "FolderTree.h"

#include "TestFiles.h"

namespace fs = std::filesystem;

FolderTree ReadFolderTree(const fs::path& root) {
    FolderTree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::u8string name = item.path().lexically_relative(root).generic_u8string();
        // The link test comes first: is_directory follows a link and would call a linked folder
        // "<dir>".
        tree[std::string(name.begin(), name.end())] = item.is_symlink()     ? "<link>"
                                                      : item.is_directory() ? "<dir>"
                                                                            : ReadAll(item.path());
    }
    return tree;
}
