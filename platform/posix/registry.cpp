// The Run key as XDG autostart entries. Only "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" (in any
// letter case) exists: under LocalMachine it is the autostart folder of the first $XDG_CONFIG_DIRS entry
// (default /etc/xdg), under CurrentUser that of $XDG_CONFIG_HOME (default ~/.config). One value is one file
// "<value name>.desktop" whose Exec starts the command and whose X-Velquist-RegValue keeps the data as
// written.
//
// Opening needs the right to write there, as the full-access open does on Windows. The autostart folder
// itself is made on the first write when its parent (the XDG configuration folder) exists, because
// desktops create it lazily too; a missing configuration folder means a key that cannot be opened.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "AsciiText.h"
#include "desktopentry.h"
#include "files.h"
#include "platform/registry.h"

namespace platform {

namespace {

constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kDataKey = "X-Velquist-RegValue";
constexpr std::string_view kDwordKey = "X-Velquist-RegDword";

std::string AutostartFolder(RootKey root) {
    switch (root) {
        case RootKey::LocalMachine: {
            std::string dir = desktop::XdgFirstDir("XDG_CONFIG_DIRS", "/etc/xdg");
            return dir + "/autostart";
        }
        case RootKey::CurrentUser: {
            std::string dir = desktop::XdgHome("XDG_CONFIG_HOME", ".config");
            return dir.empty() ? std::string() : dir + "/autostart";
        }
        default:
            return {};
    }
}

// A value name becomes a file name: it must not leave the folder or hide itself.
bool UsableValueName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.size() <= 240;
}

}  // namespace

struct RegistryKey::Impl {
    std::string folder;

    // The file that holds valueName: "<name>.desktop", or an existing file whose name differs from it only
    // in letter case (value names ignore case).
    std::string ValueFile(std::string_view valueName) const {
        std::string wanted = std::string(valueName) + ".desktop";
        std::string exact = folder + "/" + wanted;
        if (posix::IsRegularFile(exact)) return exact;
        const posix::DirHandle dir(folder);
        if (dir.get() == nullptr) return exact;
        while (const dirent* e = ::readdir(dir.get())) {
            if (velquist::EqualsIgnoreAsciiCase(e->d_name, wanted)) {
                const std::string found = folder + "/" + e->d_name;
                return posix::IsRegularFile(found) ? found : exact;
            }
        }
        return exact;
    }

    bool Write(std::string_view valueName, const std::string& body) {
        if (!UsableValueName(valueName) || !desktop::EnsureLastLevel(folder)) return false;
        std::string content =
            "[Desktop Entry]\nType=Application\nName=" + desktop::EscapeValue(valueName) + "\n" + body;
        return desktop::ReplaceFileIfChanged(ValueFile(valueName), content, 0644);
    }
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;

RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RootKey root, std::string_view subKey) {
    if (!velquist::EqualsIgnoreAsciiCase(subKey, kRunKey)) return std::nullopt;
    std::string folder = AutostartFolder(root);
    if (folder.empty()) return std::nullopt;
    // Full access: the folder (or, while it does not exist yet, its parent) must be writable.
    std::string parent = std::filesystem::path(folder).parent_path().string();
    if (posix::IsDirectory(folder)) {
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
    } else if (!posix::IsDirectory(parent) || ::access(parent.c_str(), W_OK | X_OK) != 0) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->folder = std::move(folder);
    return RegistryKey(std::move(impl));
}

bool RegistryKey::SetString(std::string_view valueName, std::string_view data) {
    if (!impl_) return false;
    std::vector<std::string> argv = desktop::SplitWindowsCommandLine(data);
    std::string body;
    if (argv.empty() || argv.front().empty()) {
        // Nothing to start: keep the data, but let no session start anything for it.
        body = "Hidden=true\n";
    } else {
        body = "Exec=" + desktop::EscapeValue(desktop::BuildExec(argv)) + "\nTerminal=false\n";
    }
    body += std::string(kDataKey) + "=" + desktop::EscapeValue(data) + "\n";
    return impl_->Write(valueName, body);
}

bool RegistryKey::SetDword(std::string_view valueName, std::int32_t data) {
    if (!impl_) return false;
    // A number starts nothing; the entry only keeps it.
    std::string body = "Hidden=true\n" + std::string(kDwordKey) + "=" + std::to_string(data) + "\n";
    return impl_->Write(valueName, body);
}

std::optional<std::string> RegistryKey::GetString(std::string_view valueName) const {
    if (!impl_ || !UsableValueName(valueName)) return std::nullopt;
    std::ifstream in(impl_->ValueFile(valueName), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string content = buffer.str();
    if (auto raw = desktop::ReadEntryKey(content, kDataKey)) return desktop::UnescapeValue(*raw);
    if (desktop::ReadEntryKey(content, kDwordKey)) return std::nullopt;  // a number, not text
    // An entry someone else made: its command is its value.
    if (auto raw = desktop::ReadEntryKey(content, "Exec")) return desktop::UnescapeValue(*raw);
    return std::nullopt;
}

bool RegistryKey::DeleteValue(std::string_view valueName) {
    if (!impl_ || !UsableValueName(valueName)) return false;
    std::string file = impl_->ValueFile(valueName);
    if (!posix::IsRegularFile(file)) return false;
    return ::unlink(file.c_str()) == 0;
}

}  // namespace platform
