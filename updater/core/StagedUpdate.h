#pragma once
#include <functional>
#include <string>
#include <vector>

#include "EntryRules.h"

// Replacing the program's files all or nothing. Every listed file is first saved in a staging folder inside
// the program folder; only when all of them have arrived are they moved into place, each existing file
// renamed aside first (a running executable can be renamed, not overwritten), so a failure at any point
// puts every installed file back as it was. Before the first move a journal in the staging folder records
// the plan, so that a run that is killed halfway is finished or undone by the next run
// (RecoverInterruptedUpdate). Every change is on the disk before the next one that depends on it (the
// staged files and the journal before the first move, each move and each change of the journal before the
// next move), so a power cut leaves a state the next run recovers from as well. Results are plain values;
// nothing throws.
namespace updater {

// True when folder/relative, with every existing link along it resolved, still lies inside folder.
bool ResolvesInside(const std::string& folder, const std::string& relative);

// What the start of a run found of an earlier one.
enum class Recovery {
    Nothing,        // no staging folder
    Cleared,        // a staging folder without a started commit: removed, the installed files untouched
    RolledForward,  // an interrupted commit was finished: the new files are in place
    RolledBack,     // an interrupted commit was undone: the old files are in place
    Failed,         // the journal could not be carried out; the staging folder is kept for the next run
};

// Finishes or undoes a commit that an earlier run left unfinished, then clears the staging folder. A staging
// folder without a commit keeps its downloads (see Begin) for a run of the same release to go on from.
Recovery RecoverInterruptedUpdate(const std::string& programFolder);

class StagedUpdate {
public:
    static constexpr const char* kStagingName = kStagingFolderName;

    enum class Status {
        Ready,              // save the file in `folder`
        Skipped,            // empty entry, nothing to fetch
        Unsafe,             // refused (CheckEntry, or a clash in letter case with an earlier entry)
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

    // Finishes or undoes what an earlier run left (RecoverInterruptedUpdate) and makes an empty staging
    // folder, but for the downloads of `release` (the list's version) which an earlier run of the same
    // release left to go on from: partial ones, and whole ones where that run kept them
    // (KeepWholeDownloads); those of any other release go. False when that is not possible.
    bool Begin(const std::string& release = {});
    // Checks entry e and gives the folder its file is downloaded into. A folder missing in the program
    // folder is only made when its parent exists there (or is made by an earlier entry of this run).
    Staged Add(const std::string& entry);
    // Whole downloads of this run stay too when it stops before its commit: the run can check them against
    // a manifest. Without this, only partial ones stay.
    void KeepWholeDownloads();
    // Moves every staged file into place: all or nothing. Removes the staging folder as far as it can. A
    // staged file or a change that cannot be flushed to the disk fails the commit.
    bool Commit();
    // Drops whatever was staged but the downloads kept for the next run (see Begin); the installed files
    // stay as they are.
    void Discard();

    std::string StagingFolder() const;

    // Called with a step number before every change the commit makes to the file system (0: before the
    // journal is written). Tests end the process there to prove that the next run recovers.
    static void SetCommitStepHookForTesting(std::function<void(int step)> hook);

private:
    std::string programFolder_;
    std::vector<std::string> entries_;     // staged entries in list order, each once, normalised
    std::vector<std::string> newFolders_;  // folders to make in the program folder, in order
    bool active_ = false;
};

}  // namespace updater
