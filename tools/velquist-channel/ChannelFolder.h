#pragma once
#include <set>
#include <string>
#include <vector>

// The channel folder as `velquist-channel publish` changes it. Every new or changed file is first made in
// the channel's own staging folder (inside its records, whose name no entry can take) and flushed to the
// disk; nothing served changes until PutInPlace, which renames them into place in one quick run, group by
// group, each group's names flushed before the next group starts. A run that was stopped leaves its staging
// folder, which the next run clears.
namespace signer {

// The channel's own records (the releases it keeps, their files by content, its lock and staging folder),
// beside the served files; no entry may take its name.
inline constexpr const char* kRecordsName = ".velquist-channel";

class ChannelFolder {
public:
    // In the order they are put in place: what a list names and the patches, then what describes them, then
    // the list that makes them the release, then the channel's own records.
    enum class Group { Served, Indexes, List, Records, Count };

    explicit ChannelFolder(std::string folder) : folder_(std::move(folder)) {}

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Records() const;
    std::string StoredCopy(const std::string& sha256) const;

    // Makes the records folder and clears a stopped run's staging folder.
    bool Prepare(std::string* error);
    // Makes `bytes` the file `name` at `group`'s turn in PutInPlace, unless it already holds exactly them.
    bool Stage(Group group, const std::string& name, const std::string& bytes, std::string* error);
    // Renames everything staged into place, in the order of the groups and of staging.
    bool PutInPlace(std::string* error);
    // Removes the file `name` now.
    bool Remove(const std::string& name, std::string* error);

    // Files staged or removed.
    int written() const { return written_; }

private:
    struct Staged {
        std::string staged;  // path in the staging folder
        std::string name;    // name in the channel folder
    };

    std::string StagingFolder() const;

    std::string folder_;
    std::vector<Staged> groups_[static_cast<int>(Group::Count)];
    std::set<std::string> names_;
    int staged_ = 0;
    int written_ = 0;
};

}  // namespace signer
