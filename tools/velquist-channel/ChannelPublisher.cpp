#include "ChannelPublisher.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "AsciiText.h"
#include "BinaryPatch.h"
#include "EntryRules.h"
#include "ExeVersion.h"
#include "PatchIndex.h"
#include "ProgramNames.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "VersionList.h"
#include "VersionOrder.h"

namespace signer {

namespace fs = std::filesystem;

namespace {

// The channel's own records: the releases it keeps and their files by content.
constexpr const char* kRecordsName = ".velquist-channel";
constexpr const char* kSettingsName = "config.ini";

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Text(const fs::path& path) {
    const auto u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

std::function<void(const std::string&)>& StepHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// One release: its version and every file of its program folder.
struct Release {
    updater::ReleaseManifest files;
};

class Channel {
public:
    explicit Channel(std::string folder) : folder_(std::move(folder)) {}

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Records() const { return Path(kRecordsName); }
    std::string StoredCopy(const std::string& sha256) const { return Records() + "/files/" + sha256; }
    std::string ReleaseRecord(const std::string& version) const {
        return Records() + "/releases/" + version + ".manifest";
    }

    // Writes `name` unless it already holds exactly `bytes`.
    bool Write(const std::string& name, const std::string& bytes, std::string* error) {
        const std::string path = Path(name);
        if (ReadWholeFile(path) == bytes) return true;
        if (StepHook()) StepHook()(name);
        std::error_code ec;
        fs::create_directories(U8(path).parent_path(), ec);
        if (!WriteReplacing(path, bytes)) {
            *error = "cannot write " + path;
            return false;
        }
        ++written_;
        return true;
    }

    bool Remove(const std::string& name, std::string* error) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(U8(Path(name)), ec))) return true;
        if (StepHook()) StepHook()(name);
        if (!fs::remove(U8(Path(name)), ec) || ec) {
            *error = "cannot remove " + Path(name);
            return false;
        }
        ++written_;
        return true;
    }

    int written() const { return written_; }

private:
    std::string folder_;
    int written_ = 0;
};

bool IsSettingsFile(const fs::path& relative) {
    const std::string name = Text(relative);
    return name.find('/') == std::string::npos && velquist::EqualsIgnoreAsciiCase(name, kSettingsName);
}

// Every file of the program folder but the member's settings and the updater's staging folder.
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

// Names a program folder must not use at its top: the channel's own files would take their place.
std::string ClashWithChannel(const updater::ReleaseManifest& release) {
    const std::set<std::string> own = {kListName,
                                       updater::kManifestName,
                                       updater::kSignatureName,
                                       updater::kPatchIndexName,
                                       updater::kPatchFolderName,
                                       kRecordsName};
    for (const auto& entry : release.entries) {
        const std::string top = entry.path.substr(0, entry.path.find('/'));
        for (const auto& name : own) {
            if (velquist::EqualsIgnoreAsciiCase(top, name)) return entry.path;
        }
    }
    return {};
}

bool VersionIsPlain(const std::string& version) {
    return updater::VersionNumbers(version) && !version.empty() &&
           version.find_first_not_of("0123456789.-") == std::string::npos;
}

// The releases the channel keeps, oldest first.
std::optional<std::vector<Release>> ReadKeptReleases(const Channel& channel, std::string* error) {
    std::vector<Release> releases;
    std::error_code ec;
    const fs::path folder = U8(channel.Records() + "/releases");
    if (!fs::exists(folder, ec)) return releases;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (item.path().extension() != ".manifest") continue;
        const auto bytes = ReadWholeFile(Text(item.path()));
        const updater::ParsedManifest parsed = updater::ParseManifest(bytes.value_or(""));
        if (!parsed.manifest || !VersionIsPlain(parsed.manifest->version)) {
            *error = "the channel's record " + Text(item.path()) + " is damaged: " + parsed.error;
            return std::nullopt;
        }
        releases.push_back({*parsed.manifest});
    }
    std::sort(releases.begin(), releases.end(), [](const Release& a, const Release& b) {
        return updater::CompareVersions(a.files.version, b.files.version) == updater::VersionOrder::Lower;
    });
    return releases;
}

int RememberedKeep(const Channel& channel) {
    const auto text = ReadWholeFile(channel.Records() + "/keep");
    std::string_view line = text ? std::string_view(*text) : std::string_view();
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    const auto value = velquist::ParseInteger(line, 1, 1000);
    return value ? static_cast<int>(*value) : kDefaultKeptReleases;
}

bool SameFiles(const updater::ReleaseManifest& a, const updater::ReleaseManifest& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (a.entries[i].path != b.entries[i].path || a.entries[i].sha256 != b.entries[i].sha256)
            return false;
    }
    return true;
}

// A patch is kept when it costs at most three quarters of the file.
bool WorthKeeping(std::uint64_t patchSize, std::uint64_t fileSize) { return patchSize * 4 <= fileSize * 3; }

}  // namespace

void SetPublishStepHookForTesting(std::function<void(const std::string& path)> hook) {
    StepHook() = std::move(hook);
}

PublishResult Publish(const PublishRequest& request) {
    PublishResult result;
    std::string error;
    const auto failed = [&result](std::string why) {
        result.error = std::move(why);
        return result;
    };

    // The release: its version as the updater reads it from the client, and every file of the folder.
    const std::string client = request.programFolder + "/" + velquist::ClientExeName();
    const std::string version = updater::GetExeVersion(client);
    if (version.empty()) return failed("cannot read the version of " + client);
    if (!VersionIsPlain(version))
        return failed("the version \"" + version + "\" of " + client + " is not made of numbers");
    auto release = ReadProgramFolder(request.programFolder, &error);
    if (!release) return failed(error);
    release->version = version;
    if (const std::string clash = ClashWithChannel(*release); !clash.empty())
        return failed("the program folder holds " + clash + ", a name the channel uses for its own files");
    std::vector<std::string> all = {version};
    for (const auto& entry : release->entries) {
        if (const std::string problem = updater::ManifestValueProblem(entry.path); !problem.empty())
            return failed("the file name " + entry.path + " " + problem);
        all.push_back(entry.path);
    }
    if (const auto refused = updater::FirstRefusedEntry(all, 1))
        return failed("the updater would refuse the file " + all[*refused] +
                      " (a name Windows cannot store, or another file's name in other letter case)");

    Channel channel(request.channelFolder);
    std::error_code ec;
    if (!fs::is_directory(U8(request.channelFolder), ec) &&
        !fs::create_directories(U8(request.channelFolder), ec))
        return failed("cannot make the channel folder " + request.channelFolder);
    auto kept = ReadKeptReleases(channel, &error);
    if (!kept) return failed(error);
    const int keep = request.keep > 0 ? request.keep : RememberedKeep(channel);
    if (!kept->empty()) {
        const Release& newest = kept->back();
        switch (updater::CompareVersions(version, newest.files.version)) {
            case updater::VersionOrder::Lower:
                return failed("version " + version + " is older than " + newest.files.version +
                              ", which the channel already has");
            case updater::VersionOrder::Same:
                if (!SameFiles(newest.files, *release))
                    return failed("the channel already has version " + newest.files.version +
                                  " with other files: give the release a new version");
                kept->pop_back();  // publishing it again only completes what may be missing
                break;
            default:
                break;
        }
    }
    const bool signedBefore = fs::exists(U8(channel.Path(updater::kSignatureName)), ec);
    if (signedBefore && !request.key)
        return failed("the channel is signed: publish with --key, or clients with the key refuse it");

    // The older releases a client may come from, newest last.
    std::vector<Release> older(kept->end() - std::min<std::ptrdiff_t>(std::ssize(*kept), keep - 1),
                               kept->end());

    // Listed: what differs from any older kept release (everything, for the first).
    updater::ReleaseManifest listed{version, {}};
    for (const auto& entry : release->entries) {
        bool differs = older.empty();
        for (const auto& old : older) {
            const auto* was = old.files.Find(entry.path);
            differs = differs || !was || was->sha256 != entry.sha256;
        }
        if (differs || entry.path == velquist::ClientExeName()) listed.entries.push_back(entry);
    }

    // 1. The release's files: kept by content for later patches, and served under their entry names.
    for (const auto& entry : release->entries) {
        const std::string source = request.programFolder + "/" + entry.path;
        const std::string stored = channel.StoredCopy(entry.sha256);
        const bool haveStored = updater::DigestFile(stored).has_value();
        const auto served = updater::DigestFile(channel.Path(entry.path));
        if (haveStored && served && served->sha256 == entry.sha256) continue;
        const auto bytes = ReadWholeFile(source);
        if (!bytes || updater::Sha256Hex(*bytes) != entry.sha256)
            return failed(source + " changed while it was published");
        if (!channel.Write(std::string(kRecordsName) + "/files/" + entry.sha256, *bytes, &error) ||
            !channel.Write(entry.path, *bytes, &error))
            return failed(error);
    }

    // 2. Patches from every older kept release's copy of a listed file.
    updater::PatchIndex index{version, {}};
    for (const auto& entry : listed.entries) {
        std::optional<std::string> target;
        for (const auto& old : older) {
            const auto* was = old.files.Find(entry.path);
            if (!was || was->sha256 == entry.sha256 || index.Find(was->sha256, entry.sha256)) continue;
            updater::PatchEntry patch{was->sha256, entry.sha256, 0, {}};
            const std::string name = updater::PatchPath(patch);
            if (const auto existing = updater::DigestFile(channel.Path(name))) {
                patch.size = existing->size;
                patch.sha256 = existing->sha256;
            } else {
                const auto source = ReadWholeFile(channel.StoredCopy(was->sha256));
                if (!target) target = ReadWholeFile(channel.StoredCopy(entry.sha256));
                if (!source || !target) continue;  // the older copy is gone: that release gets the whole file
                const auto made = updater::MakePatch(*source, *target);
                if (!made || !WorthKeeping(made->size(), entry.size)) continue;
                if (!channel.Write(name, *made, &error)) return failed(error);
                patch.size = made->size();
                patch.sha256 = updater::Sha256Hex(*made);
            }
            if (WorthKeeping(patch.size, entry.size)) index.patches.push_back(patch);
        }
    }

    // 3. What clients read, the list last: a client reads the old release or the new one.
    const std::string manifest = updater::FormatManifest(listed);
    std::string list = version;
    for (const auto& entry : listed.entries) list += "\r\n" + entry.path;
    if (!channel.Write(updater::kPatchIndexName, updater::FormatPatchIndex(index), &error) ||
        !channel.Write(updater::kManifestName, manifest, &error))
        return failed(error);
    if (request.key && !channel.Write(updater::kSignatureName,
                                      updater::ToBase64(request.key->Sign(manifest)) + "\n", &error))
        return failed(error);
    if (!channel.Write(kListName, list, &error)) return failed(error);

    // 4. The channel's records, then what no kept release needs any more.
    if (!channel.Write(std::string(kRecordsName) + "/releases/" + version + ".manifest",
                       updater::FormatManifest(*release), &error) ||
        !channel.Write(std::string(kRecordsName) + "/keep", std::to_string(keep) + "\n", &error))
        return failed(error);
    older.push_back({*release});
    std::set<std::string> needed;
    for (const auto& kept_release : older) {
        for (const auto& entry : kept_release.files.entries) needed.insert(entry.sha256);
    }
    for (const auto& gone : *kept) {
        const bool stays = std::any_of(older.begin(), older.end(), [&gone](const Release& r) {
            return r.files.version == gone.files.version;
        });
        if (!stays &&
            !channel.Remove(std::string(kRecordsName) + "/releases/" + gone.files.version + ".manifest",
                            &error))
            return failed(error);
    }
    for (const auto& item : fs::directory_iterator(U8(channel.Records() + "/files"), ec)) {
        const std::string name = Text(item.path().filename());
        if (!needed.count(name) && !channel.Remove(std::string(kRecordsName) + "/files/" + name, &error))
            return failed(error);
    }
    std::set<std::string> indexed;
    for (const auto& patch : index.patches) indexed.insert(Text(U8(updater::PatchPath(patch)).filename()));
    for (const auto& item : fs::directory_iterator(U8(channel.Path(updater::kPatchFolderName)), ec)) {
        const std::string name = Text(item.path().filename());
        if (!indexed.count(name) &&
            !channel.Remove(std::string(updater::kPatchFolderName) + "/" + name, &error))
            return failed(error);
    }

    result.version = version;
    for (const auto& entry : listed.entries) result.listed.push_back(entry.path);
    result.patches = static_cast<int>(index.patches.size());
    result.written = channel.written();
    return result;
}

}  // namespace signer
