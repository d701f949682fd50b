#include "ReleaseFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "AsciiText.h"
#include "ChannelFolder.h"
#include "ChannelSigner.h"
#include "EntryRules.h"
#include "PatchIndex.h"
#include "ReleaseFiles.h"
#include "SignatureCheck.h"

namespace signer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsName = "config.ini";

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Text(const fs::path& path) {
    const auto u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

bool IsSettingsFile(const fs::path& relative) {
    const std::string name = Text(relative);
    return name.find('/') == std::string::npos && velquist::EqualsIgnoreAsciiCase(name, kSettingsName);
}

}  // namespace

std::optional<updater::ReleaseManifest> ReadProgramFolder(const std::string& folder, std::string* error) {
    updater::ReleaseManifest release;
    std::error_code ec;
    const fs::path root = U8(folder);
    if (!fs::is_directory(root, ec)) {
        *error = folder + " is no folder";
        return std::nullopt;
    }
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(root);
        if (it.depth() == 0 && Text(relative) == updater::kStagingFolderName) {
            it.disable_recursion_pending();
            continue;
        }
        // A link's target is outside what the owner means to publish: a linked file would be served with
        // another file's bytes, a linked folder would be left out.
        if (it->is_symlink(ec)) {
            *error = Text(it->path()) +
                     " is a symbolic link: put the file or folder itself in the program folder, or remove it";
            return std::nullopt;
        }
        if (ec) break;
        if (it->is_directory(ec) || IsSettingsFile(relative)) continue;
        if (!it->is_regular_file(ec)) {
            *error = Text(it->path()) + " is neither a file nor a folder";
            return std::nullopt;
        }
        const auto digest = updater::DigestFile(Text(it->path()));
        if (!digest) {
            *error = "cannot read " + Text(it->path());
            return std::nullopt;
        }
        release.entries.push_back({Text(relative), digest->size, digest->sha256});
    }
    if (ec) {
        *error = "cannot read the folder " + folder;
        return std::nullopt;
    }
    std::sort(release.entries.begin(), release.entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return release;
}

std::string ClashWithChannel(const updater::ReleaseManifest& release) {
    static const char* const kOwn[] = {kListName,
                                       updater::kManifestName,
                                       updater::kSignatureName,
                                       updater::kPatchIndexName,
                                       updater::kPatchIndexSignatureName,
                                       updater::kReleaseFilesName,
                                       updater::kReleaseFilesSignatureName,
                                       updater::kPatchFolderName,
                                       kRecordsName};
    for (const auto& entry : release.entries) {
        const std::string top = entry.path.substr(0, entry.path.find('/'));
        for (const char* name : kOwn) {
            if (velquist::EqualsIgnoreAsciiCase(top, name)) return entry.path;
        }
    }
    return {};
}

}  // namespace signer
