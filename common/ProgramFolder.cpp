/*
 * Holds the program folder and builds paths inside it. The folder starts as the executable's
 * folder, and tests can replace it.
 */
#include "ProgramFolder.h"

#include <algorithm>
#include <utility>

#include "platform/paths.h"

namespace velquist {

namespace {

std::string& ProgramFolderStorage() {
    static std::string folder = platform::ExecutableFolder();
    return folder;
}

}  // namespace

const std::string& ProgramFolder() { return ProgramFolderStorage(); }

void SetProgramFolder(std::string folder) {
    // An empty folder resets to the executable's folder.
    ProgramFolderStorage() = folder.empty() ? platform::ExecutableFolder() : std::move(folder);
}

std::string ProgramPath(std::string_view tail) {
    std::string path = ProgramFolder();
    path.append(tail);
    const char sep = platform::PathSeparator();
    // Only the appended tail's separators are converted, and the folder part stays as given: on a
    // '/' system, "\\Skin\\x.ini" becomes "/Skin/x.ini" after the folder.
    std::replace_if(
        path.begin() + static_cast<std::ptrdiff_t>(ProgramFolder().size()), path.end(),
        [](char c) { return c == '\\' || c == '/'; }, sep);
    return path;
}

std::string ClientExePath() { return ProgramPath("\\" + ClientExeName()); }

}  // namespace velquist
