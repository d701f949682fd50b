#pragma once
#include <string>
#include <vector>

// Replacing the program's files all or nothing. Every listed file is first saved in a staging folder inside
// the program folder; only when all of them have arrived are they moved into place, each existing file
// renamed aside first (a running executable can be renamed, not overwritten), so a failure at any point
// puts every installed file back as it was. Results are plain values; nothing throws.
namespace updater {

enum class EntryCheck {
    Ok,
    Empty,   // an empty line of the list (a final CR LF): nothing to fetch
    Unsafe,  // would land outside the program folder, or names no file
};

// Text-only check of a list entry: absolute paths, drive letters, "..", control characters, a missing file
// name and the staging folder itself are refused.
EntryCheck CheckEntry(const std::string& entry);

// True when folder/relative, with every existing link along it resolved, still lies inside folder.
bool ResolvesInside(const std::string& folder, const std::string& relative);

class StagedUpdate {
public:
    static constexpr const char* kStagingName = ".update-staging";

    enum class Status {
        Ready,              // save the file in `folder`
        Skipped,            // empty entry, nothing to fetch
        Unsafe,             // refused: it would land outside the program folder
        FolderUnavailable,  // its folder cannot be made (name taken by a file, or two missing levels)
    };
    struct Staged {
        Status status = Status::Skipped;
        std::string folder;  // where the download control saves the file
    };

    explicit StagedUpdate(std::string programFolder);
    ~StagedUpdate();
    StagedUpdate(const StagedUpdate&) = delete;
    StagedUpdate& operator=(const StagedUpdate&) = delete;

    // Clears what an earlier run left and makes an empty staging folder.
    bool Begin();
    // Checks entry e and gives the folder its file is downloaded into. A folder missing in the program
    // folder is only made when its parent exists there (or is made by an earlier entry of this run).
    Staged Add(const std::string& entry);
    // Moves every staged file into place: all or nothing. Removes the staging folder as far as it can.
    bool Commit();
    // Drops whatever was staged; the installed files stay as they are.
    void Discard();

    std::string StagingFolder() const;

private:
    std::string programFolder_;
    std::vector<std::string> entries_;     // staged entries in list order, each once
    std::vector<std::string> newFolders_;  // folders to make in the program folder, in order
    bool active_ = false;
};

}  // namespace updater
