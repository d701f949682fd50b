// Shortcuts as executable desktop entries. The folder is taken relative to the Start menu's Programs
// folder as on Windows and mapped onto the user's folders:
//   "..\..\<name>"  -> ~/<name> (the desktop folder under its Chinese or English name); for either
//                     name the user's own desktop folder (XDG_DESKTOP_DIR in user-dirs.dirs) first
//   "." and ".."    -> the applications folder ($XDG_DATA_HOME/applications, default ~/.local/share/...)
//   "启动"          -> the autostart folder ($XDG_CONFIG_HOME/autostart, default ~/.config/autostart)
// A shared (not private) shortcut goes to the first $XDG_DATA_DIRS / $XDG_CONFIG_DIRS folder instead; the
// desktop is always the user's. The desktop folder must exist; the applications and autostart folders are
// created when their parent exists, as desktops do on first use.
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "AsciiText.h"
#include "desktopentry.h"
#include "files.h"
#include "platform/paths.h"
#include "platform/shelllink.h"

namespace platform {

namespace {

std::vector<std::string> SplitFolder(std::string_view folder) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : folder) {
        if (c == '\\' || c == '/') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

// The user's own desktop folder: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, when it names an
// existing folder other than the home itself (which means "no desktop").
std::string UserDesktopFolder() {
    const std::string config = desktop::XdgHome("XDG_CONFIG_HOME", ".config");
    const std::string home = desktop::HomeFolder();
    if (config.empty() || home.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view prefix = "XDG_DESKTOP_DIR=\"";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const auto close = line.find('"', prefix.size());
        if (close == std::string::npos) return {};
        std::string value = line.substr(prefix.size(), close - prefix.size());
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            value = home + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            return {};
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        return (value != home && posix::IsDirectory(value)) ? value : std::string();
    }
    return {};
}

bool PlainName(const std::string& name) {
    return !name.empty() && name != ".." && name.find('/') == std::string::npos;
}

// Where a folder relative to the Programs folder lies here; empty when it has no place.
std::string ResolveFolder(const std::string& folder, bool isPrivate) {
    std::vector<std::string> parts = SplitFolder(folder);
    std::string applications = isPrivate ? desktop::XdgHome("XDG_DATA_HOME", ".local/share")
                                         : desktop::XdgFirstDir("XDG_DATA_DIRS", "/usr/local/share");
    std::string autostart = isPrivate ? desktop::XdgHome("XDG_CONFIG_HOME", ".config")
                                      : desktop::XdgFirstDir("XDG_CONFIG_DIRS", "/etc/xdg");
    if (applications.empty() || autostart.empty()) return {};
    applications += "/applications";
    autostart += "/autostart";

    if (parts.empty() || (parts.size() == 1 && parts[0] == "..")) {
        return desktop::EnsureLastLevel(applications) ? applications : std::string();
    }
    if (parts.size() == 1 && (parts[0] == "启动" || velquist::EqualsIgnoreAsciiCase(parts[0], "Startup"))) {
        return desktop::EnsureLastLevel(autostart) ? autostart : std::string();
    }
    if (parts.size() == 3 && parts[0] == ".." && parts[1] == ".." && PlainName(parts[2])) {
        // Either name of the desktop means the user's desktop folder where the user has set one.
        if (parts[2] == "桌面" || velquist::EqualsIgnoreAsciiCase(parts[2], "Desktop")) {
            if (std::string own = UserDesktopFolder(); !own.empty()) return own;
        }
        std::string home = desktop::HomeFolder();
        std::string path = home + "/" + parts[2];
        return (!home.empty() && posix::IsDirectory(path)) ? path : std::string();
    }
    // A folder of its own inside Programs: an existing subfolder of the applications folder.
    std::string path = applications;
    for (const std::string& p : parts) {
        if (!PlainName(p)) return {};
        path += "/" + p;
    }
    return posix::IsDirectory(path) ? path : std::string();
}

// An icon beside the program: "<name>.png" / ".svg" with the program's own name (in any letter case), or
// "icon.png".
std::string IconFor(const std::string& program) {
    std::filesystem::path p(program);
    std::string folder = p.parent_path().string();
    std::string stem = p.stem().string();
    for (const std::string& candidate :
         {folder + "/" + stem + ".png", folder + "/" + stem + ".svg", folder + "/icon.png"}) {
        if (std::string found = ResolveExistingPath(candidate); posix::IsRegularFile(found)) return found;
    }
    return {};
}

}  // namespace

std::int32_t fCreateShellLink(const std::string& folder, const std::string& linkName,
                              const std::string& targetPath, const std::string& arguments, bool isPrivate,
                              const std::string& parent) {
    if (!velquist::EqualsIgnoreAsciiCase(parent, "$(Programs)")) return 0;
    if (!PlainName(linkName) || linkName == "." || targetPath.empty()) return 0;
    std::string where = ResolveFolder(folder, isPrivate);
    if (where.empty()) return 0;

    std::string program = desktop::ResolveProgram(targetPath);
    std::vector<std::string> argv{program};
    if (!arguments.empty()) {
        std::vector<std::string> rest = desktop::SplitWindowsCommandLine("\"\" " + arguments);
        argv.insert(argv.end(), rest.begin() + 1, rest.end());
    }

    std::string content =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + desktop::EscapeValue(linkName) +
        "\nExec=" + desktop::EscapeValue(desktop::BuildExec(argv)) + "\n";
    std::string workDir = std::filesystem::path(program).parent_path().string();
    if (!workDir.empty()) content += "Path=" + desktop::EscapeValue(workDir) + "\n";
    if (std::string icon = IconFor(program); !icon.empty())
        content += "Icon=" + desktop::EscapeValue(icon) + "\n";
    content += "Terminal=false\nCategories=Network;\n";

    return desktop::ReplaceFileIfChanged(where + "/" + linkName + ".desktop", content, 0755) ? 1 : 0;
}

}  // namespace platform
