#include "ChannelPublisher.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "AsciiText.h"
#include "BinaryPatch.h"
#include "ChannelFolder.h"
#include "ChannelLock.h"
#include "EntryRules.h"
#include "ExeVersion.h"
#include "PatchIndex.h"
#include "ProgramNames.h"
#include "ReleaseFiles.h"
#include "ReleaseFolder.h"
#include "ReleaseManifest.h"
#include "ReleaseNotes.h"
#include "RolloutStage.h"
#include "SignatureCheck.h"
#include "VersionList.h"
#include "VersionOrder.h"

namespace signer {

namespace fs = std::filesystem;

namespace {

using Group = ChannelFolder::Group;

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Text(const fs::path& path) {
    const auto u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// One release: its version and every file of its program folder.
struct Release {
    updater::ReleaseManifest files;
};

bool VersionIsPlain(const std::string& version) {
    return updater::VersionNumbers(version) && !version.empty() &&
           version.find_first_not_of("0123456789.-") == std::string::npos;
}

// The releases the channel keeps, oldest first.
std::optional<std::vector<Release>> ReadKeptReleases(const ChannelFolder& channel, std::string* error) {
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

int RememberedKeep(const ChannelFolder& channel) {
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

// The owner's notes of a release, kept in the channel's records for the notes of later publishes.
std::string NotesRecordName(const std::string& version) {
    return std::string(kRecordsName) + "/notes/" + version;
}

std::string NotesRecord(const ChannelFolder& channel, const std::string& version) {
    return channel.Path(NotesRecordName(version));
}

// A patch is kept when it costs at most three quarters of the file.
bool WorthKeeping(std::uint64_t patchSize, std::uint64_t fileSize) { return patchSize * 4 <= fileSize * 3; }

}  // namespace

PublishResult Publish(const PublishRequest& request, const ReleaseSteering& steering) {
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
    if (steering.notes) {
        if (const std::string problem = updater::NoteProblem(*steering.notes); !problem.empty())
            return failed("the notes cannot be published: " + problem);
    }
    if (steering.rollout && (*steering.rollout < 0 || *steering.rollout > 100))
        return failed("the rollout's share is not a percent from 0 to 100");
    if (const auto refused = updater::FirstRefusedEntry(all, 1))
        return failed("the updater would refuse the file " + all[*refused] +
                      " (a name Windows cannot store, or another file's name in other letter case)");

    ChannelFolder channel(request.channelFolder);
    std::error_code ec;
    if (!fs::is_directory(U8(channel.Records()), ec) && !fs::create_directories(U8(channel.Records()), ec))
        return failed("cannot make the channel's folder " + channel.Records());
    const auto lock = ChannelLock::Take(channel.Records() + "/lock", &error);
    if (!lock) return failed("the channel " + request.channelFolder + " is busy: " + error);
    if (!channel.Prepare(&error)) return failed(error);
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

    // A file of the program folder, as it was read at first.
    const auto programFile = [&](const updater::ManifestEntry& entry) -> std::optional<std::string> {
        auto bytes = ReadWholeFile(request.programFolder + "/" + entry.path);
        if (!bytes || updater::Sha256Hex(*bytes) != entry.sha256) return std::nullopt;
        return bytes;
    };
    const auto changed = [&](const updater::ManifestEntry& entry) {
        return failed(request.programFolder + "/" + entry.path + " changed while it was published");
    };

    // 1. Every file of the release, served under its entry name, and kept by content for later patches.
    for (const auto& entry : release->entries) {
        const bool haveStored = updater::DigestFile(channel.StoredCopy(entry.sha256)).has_value();
        const auto served = updater::DigestFile(channel.Path(entry.path));
        const bool isServed = served && served->sha256 == entry.sha256;
        if (haveStored && isServed) continue;
        const auto bytes = programFile(entry);
        if (!bytes) return changed(entry);
        if ((!haveStored &&
             !channel.Stage(Group::Records, std::string(kRecordsName) + "/files/" + entry.sha256, *bytes,
                            &error)) ||
            (!isServed && !channel.Stage(Group::Served, entry.path, *bytes, &error)))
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
                if (!source) continue;  // the older copy is gone: that release gets the whole file
                if (!target && !(target = programFile(entry))) return changed(entry);
                const auto made = updater::MakePatch(*source, *target);
                if (!made || !WorthKeeping(made->size(), entry.size)) continue;
                if (!channel.Stage(Group::Served, name, *made, &error)) return failed(error);
                patch.size = made->size();
                patch.sha256 = updater::Sha256Hex(*made);
            }
            if (WorthKeeping(patch.size, entry.size)) index.patches.push_back(patch);
        }
    }

    // 3. What describes the files, then the list that makes them the release, then the channel's records.
    const std::string patchIndex = updater::FormatPatchIndex(index);
    const std::string files = updater::FormatReleaseFiles(*release);
    const std::string manifest = updater::FormatManifest(listed);
    std::string list = version;
    for (const auto& entry : listed.entries) list += "\r\n" + entry.path;
    std::vector<std::pair<std::string, std::string>> described = {{updater::kPatchIndexName, patchIndex},
                                                                  {updater::kReleaseFilesName, files},
                                                                  {updater::kManifestName, manifest}};
    if (request.key) {
        for (const auto& [name, bytes] : {std::pair{updater::kPatchIndexSignatureName, &patchIndex},
                                          std::pair{updater::kReleaseFilesSignatureName, &files},
                                          std::pair{updater::kSignatureName, &manifest}})
            described.emplace_back(name, updater::ToBase64(request.key->Sign(*bytes)) + "\n");
    }
    // The notes of every release kept after this one, newest first; the signature beside them.
    // A release's notes are its record, or, where a stopped publish served them before it kept the record,
    // what the channel serves.
    const updater::ParsedNotes served =
        updater::ParseReleaseNotes(ReadWholeFile(channel.Path(updater::kReleaseNotesName)).value_or(""));
    const auto noteOf = [&](const std::string& release) -> std::string {
        if (const auto text = ReadWholeFile(NotesRecord(channel, release))) return *text;
        for (const auto& note : served.notes.value_or(std::vector<updater::ReleaseNote>{})) {
            if (note.version == release) return note.text;
        }
        return {};
    };
    const std::string ownNote = steering.notes ? *steering.notes : noteOf(version);
    std::vector<updater::ReleaseNote> notes;
    if (!ownNote.empty()) notes.push_back({version, ownNote});
    for (auto old = older.rbegin(); old != older.rend(); ++old) {
        const std::string text = noteOf(old->files.version);
        if (!text.empty() && updater::NoteProblem(text).empty()) notes.push_back({old->files.version, text});
    }
    const std::string notesBytes = updater::FormatReleaseNotes(notes);
    if (!notes.empty()) {
        described.emplace_back(updater::kReleaseNotesName, notesBytes);
        if (request.key)
            described.emplace_back(updater::kReleaseNotesSignatureName,
                                   updater::ToBase64(request.key->Sign(notesBytes)) + "\n");
    }
    // A stage names its release, so it may go up before the list: until the list names the release, the
    // stage stands for nothing.
    if (steering.rollout)
        described.emplace_back(updater::kRolloutStageName,
                               updater::FormatRolloutStage({version, *steering.rollout}));
    for (const auto& [name, bytes] : described) {
        if (!channel.Stage(Group::Indexes, name, bytes, &error)) return failed(error);
    }
    if ((steering.notes || !ownNote.empty()) &&
        !channel.Stage(Group::Records, NotesRecordName(version), ownNote, &error))
        return failed(error);
    if (!channel.Stage(Group::List, kListName, list, &error) ||
        !channel.Stage(Group::Records, std::string(kRecordsName) + "/releases/" + version + ".manifest",
                       updater::FormatManifest(*release), &error) ||
        !channel.Stage(Group::Records, std::string(kRecordsName) + "/keep", std::to_string(keep) + "\n",
                       &error))
        return failed(error);
    if (!channel.PutInPlace(&error)) return failed(error);

    // 4. What no kept release needs any more: a stage of another release, notes nobody has, the releases
    // that are no longer kept.
    if (!steering.rollout) {
        const auto stage = ReadWholeFile(channel.Path(updater::kRolloutStageName));
        const auto parsed = updater::ParseRolloutStage(stage.value_or(""));
        if (stage && (!parsed || parsed->version != version) &&
            !channel.Remove(updater::kRolloutStageName, &error))
            return failed(error);
    }
    if (notes.empty() && (!channel.Remove(updater::kReleaseNotesName, &error) ||
                          !channel.Remove(updater::kReleaseNotesSignatureName, &error)))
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
            (!channel.Remove(std::string(kRecordsName) + "/releases/" + gone.files.version + ".manifest",
                             &error) ||
             !channel.Remove(NotesRecordName(gone.files.version), &error)))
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
