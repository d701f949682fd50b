/*
 * Publishes files into a channel folder in two phases. Stage writes each new content durably under
 * a numbered name in the records' staging folder, and PutInPlace then moves the staged files to
 * their real names group by group, flushing each touched folder once per group before the next
 * group starts. Prepare runs first to clear a staging folder left by a stopped publish. Names
 * already staged, or whose target already holds the same bytes, are skipped; written_ counts files
 * made or removed, and a test hook sees each make, put and remove by name.
 */
#include "ChannelFolder.h"

#include <filesystem>
#include <system_error>

#include "ChannelPublisher.h"
#include "ChannelSigner.h"
#include "platform/durablefiles.h"

namespace signer {

namespace fs = std::filesystem;

namespace {

// Goes through u8string so the bytes are taken as UTF-8 rather than in the locale's encoding.
fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Text(const fs::path& path) {
    const auto u8 = path.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

// A function-local static that is empty by default, so Step does nothing unless a test has set it.
std::function<void(PublishStep, const std::string&)>& StepHook() {
    static std::function<void(PublishStep, const std::string&)> hook;
    return hook;
}

void Step(PublishStep step, const std::string& name) {
    if (StepHook()) StepHook()(step, name);
}

// Makes each missing level of `folder`, each one's name flushed before a file is put inside it.
bool MakeFolders(const fs::path& folder) {
    std::error_code ec;
    // Recursion stops at the first level that already exists; a failed check counts as missing.
    if (fs::is_directory(folder, ec)) return true;
    return MakeFolders(folder.parent_path()) && platform::MakeFolderDurably(Text(folder));
}

bool HoldsExactly(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    const auto size = fs::file_size(U8(path), ec);
    // The sizes are compared first, so a file of a different size is never read.
    return !ec && size == bytes.size() && ReadWholeFile(path) == bytes;
}

}  // namespace

void SetPublishStepHookForTesting(std::function<void(PublishStep step, const std::string& name)> hook) {
    StepHook() = std::move(hook);
}

std::string ChannelFolder::Records() const { return Path(kRecordsName); }

std::string ChannelFolder::StoredCopy(const std::string& sha256) const {
    return Records() + "/files/" + sha256;
}

std::string ChannelFolder::StagingFolder() const { return Records() + "/staging"; }

bool ChannelFolder::Prepare(std::string* error) {
    std::error_code ec;
    fs::remove_all(U8(StagingFolder()), ec);
    // A staging folder that does not exist is no error; only a failed removal sets the message.
    if (ec) *error = "cannot clear " + StagingFolder() + ", left by a publish that was stopped";
    return !ec;
}

bool ChannelFolder::Stage(Group group, const std::string& name, const std::string& bytes,
                          std::string* error) {
    // A second Stage of the same name before PutInPlace keeps the first bytes and returns true.
    if (names_.count(name) != 0 || HoldsExactly(Path(name), bytes)) return true;
    Step(PublishStep::Make, name);
    // The staging folder is made only for the first file of a publish; PutInPlace resets staged_
    // to 0.
    if (staged_ == 0 && !platform::MakeFolderDurably(StagingFolder())) {
        *error = "cannot make the folder " + StagingFolder();
        return false;
    }
    // Numbers: no name the channel serves, and no clash with the writer's own temporary file beside them.
    const std::string staged = StagingFolder() + "/" + std::to_string(staged_++);
    if (!platform::ReplaceFileDurably(staged, bytes)) {
        *error = "cannot write " + staged;
        return false;
    }
    // Groups are indexed by the enum's value and are put in place in that order.
    groups_[static_cast<int>(group)].push_back({staged, name});
    names_.insert(name);
    ++written_;
    return true;
}

bool ChannelFolder::PutInPlace(std::string* error) {
    for (const auto& group : groups_) {
        for (const auto& item : group) {
            // Every target folder is made before anything moves, so a missing folder fails the
            // publish while all files are still staged.
            if (!MakeFolders(U8(Path(item.name)).parent_path())) {
                *error = "cannot make the folder of " + Path(item.name);
                return false;
            }
        }
    }
    // Within a group only the order of groups matters: one flush of each folder after the group's last
    // rename (on Windows that rename, written through, commits the ones before it).
    for (auto& group : groups_) {
        std::set<std::string> folders;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const std::string target = Path(group[i].name);
            Step(PublishStep::Put, group[i].name);
            std::error_code ec;
            // Every rename but the group's last is plain; the last goes through MoveDurably.
            if (i + 1 < group.size()) {
                fs::rename(U8(group[i].staged), U8(target), ec);
            } else if (!platform::MoveDurably(group[i].staged, target)) {
                ec = std::make_error_code(std::errc::io_error);
            }
            if (ec) {
                *error = "cannot put " + target + " in place";
                return false;
            }
            folders.insert(Text(U8(target).parent_path()));
        }
        for (const auto& folder : folders) {
            if (!platform::FlushFolder(folder)) {
                *error = "cannot flush the folder " + folder;
                return false;
            }
        }
        group.clear();
    }
    names_.clear();
    std::error_code ec;
    // The staging folder is removed only if this publish used it, and a failed removal is ignored.
    if (staged_ > 0) fs::remove(U8(StagingFolder()), ec);
    staged_ = 0;
    return true;
}

bool ChannelFolder::Remove(const std::string& name, std::string* error) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present, so the link itself is removed; a name
    // that is absent succeeds without counting as a write.
    if (!fs::exists(fs::symlink_status(U8(Path(name)), ec))) return true;
    Step(PublishStep::Remove, name);
    if (!fs::remove(U8(Path(name)), ec) || ec) {
        *error = "cannot remove " + Path(name);
        return false;
    }
    ++written_;
    return true;
}

}  // namespace signer
