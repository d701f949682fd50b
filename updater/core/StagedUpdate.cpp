#include "StagedUpdate.h"

#include "FailureTrace.h"
#include "UpdateJournal.h"
#include "platform/durablefiles.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace updater {

namespace {

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Text(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string ParentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// True when path, with every existing link along it resolved, is folder or lies below it.
bool LiesInside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return true;  // cannot tell: count it as inside
    const fs::path rest = target.lexically_relative(root);
    return !rest.empty() && *rest.begin() != "..";
}

// Leaves a trace of a failed file operation, with the system's reason; always false.
bool Failure(const std::string& what) {
    velquist::trace::Report(velquist::trace::Area::Update, what + ": " + platform::LastErrorText());
    return false;
}

// Makes the missing folders above path, each one on the disk before the next.
bool MakeParents(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (IsDirectory(parent)) return true;
    if (parent.empty() || parent == path || !MakeParents(parent)) return false;
    return platform::MakeFolderDurably(Text(parent)) || IsDirectory(parent) ||
           Failure("cannot make " + Text(parent));
}

// The move is on the disk, with both folders' names, when this returns true.
bool Rename(const fs::path& from, const fs::path& to) {
    if (!MakeParents(to)) return false;
    return platform::MoveDurably(Text(from), Text(to)) ||
           Failure("cannot move " + Text(from) + " to " + Text(to));
}

// The staged files with their names, up to the staging folder's own in the program folder, are on the disk
// before the journal says "commit": a journal must never name a staged file that a power cut took away.
bool FlushStaged(const fs::path& root, const fs::path& staging, const std::vector<std::string>& entries) {
    std::set<std::string> folders = {Text(root), Text(staging), Text(staging / "files")};
    for (const auto& entry : entries) {
        const fs::path staged = staging / "files" / U8(entry);
        if (!platform::FlushFile(Text(staged))) return Failure("cannot flush " + Text(staged));
        for (std::string folder = ParentOf(entry); !folder.empty(); folder = ParentOf(folder))
            folders.insert(Text(staging / "files" / U8(folder)));
    }
    for (const auto& folder : folders) {
        if (!platform::FlushFolder(folder)) return Failure("cannot flush " + folder);
    }
    return true;
}

std::function<void(int)>& StepHook() {
    static std::function<void(int)> hook;
    return hook;
}

using Journal = UpdateJournal;

bool WriteJournal(const fs::path& staging, const Journal& journal) {
    const std::string text = JournalText(journal);
    // Whole and on the disk, with its name, before anything that depends on it.
    const fs::path path = staging / kJournalName;
    return platform::ReplaceFileDurably(Text(path), text) || Failure("cannot write " + Text(path));
}

void Step(int& step) {
    if (StepHook()) StepHook()(step);
    ++step;
}

// Brings every entry to its new file, from whatever point an earlier attempt reached. Each entry is in one
// of three states: not started (staged file and installed old file), half (staged file, old file in
// backup/), done (new file installed, staged file gone).
bool RollForward(const fs::path& root, const fs::path& staging, const Journal& journal, int& step) {
    for (const auto& relative : journal.folders) {
        const fs::path folder = root / U8(relative);
        if (IsDirectory(folder)) continue;
        Step(step);
        if (!platform::MakeFolderDurably(Text(folder))) return Failure("cannot make " + Text(folder));
    }
    for (const auto& entry : journal.entries) {
        const fs::path staged = staging / "files" / U8(entry.path);
        const fs::path target = root / U8(entry.path);
        const fs::path backup = staging / "backup" / U8(entry.path);
        if (!IsFile(staged)) {
            if (!IsFile(target)) return false;  // neither the new file in place nor at hand
            continue;
        }
        if (IsDirectory(target)) return false;
        if (entry.hadOld && Exists(target)) {
            if (Exists(backup)) return false;
            // Keep what the installed file allowed (an executable stays executable).
            std::error_code ec;
            const auto permissions = fs::status(target, ec).permissions();
            if (!ec) fs::permissions(staged, permissions, ec);
            Step(step);
            if (!Rename(target, backup)) return false;
        } else if (Exists(target)) {
            return false;  // a file appeared where none was: leave it alone
        }
        Step(step);
        if (!Rename(staged, target)) return false;
    }
    return true;
}

// Puts every old file back and removes the folders the commit made, from whatever point it reached.
bool RollBack(const fs::path& root, const fs::path& staging, const Journal& journal, int& step) {
    bool ok = true;
    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        const fs::path staged = staging / "files" / U8(it->path);
        const fs::path target = root / U8(it->path);
        const fs::path backup = staging / "backup" / U8(it->path);
        const bool newInPlace = !IsFile(staged) && IsFile(target) && (!it->hadOld || Exists(backup));
        if (newInPlace) {
            Step(step);
            if (!Rename(target, staged)) {
                ok = false;
                continue;
            }
        }
        if (it->hadOld && Exists(backup)) {
            if (Exists(target)) {
                ok = false;
                continue;
            }
            Step(step);
            if (!Rename(backup, target)) ok = false;
        }
    }
    for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
        std::error_code ec;
        const fs::path folder = root / U8(*it);
        if (!IsDirectory(folder)) continue;
        Step(step);
        fs::remove(folder, ec);  // only when empty: nothing of anyone else's goes
        if (ec || !platform::FlushFolder(Text(folder.parent_path())))
            ok = Failure("cannot remove " + Text(folder));
    }
    return ok;
}

constexpr const char* kReleaseName = "release";

constexpr const char* kKeepWholeName = "keep-whole";

bool IsPartial(const fs::path& file) {
    const std::string name = Text(file.filename());
    for (const std::string suffix : {kPartialSuffix, kPartialInfoSuffix}) {
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Removes everything staged but the downloads of a release: the partial ones, and the whole ones too where
// the run could check them (keep-whole mark); the staging folder too when none is left, or when it names no
// release to go on with.
void ClearStagingKeepingDownloads(const fs::path& staging) {
    if (!Exists(staging / kReleaseName)) {
        platform::RemoveTree(Text(staging));
        return;
    }
    platform::RemoveTree(Text(staging / "backup"));
    const bool keepWhole = Exists(staging / kKeepWholeName);
    bool downloads = false;
    // Listed and removed by the system layer: the staging folder of a long program folder is past what the
    // C++ library can list.
    const std::optional<std::vector<std::string>> files = platform::FilesUnder(Text(staging / "files"));
    if (!files && Exists(staging / "files")) Failure("cannot list " + Text(staging / "files"));
    for (const std::string& file : files.value_or(std::vector<std::string>{})) {
        if (keepWhole || IsPartial(U8(file))) {
            downloads = true;
        } else if (!platform::RemoveTree(file)) {
            Failure("cannot remove " + file);
        }
    }
    if (!downloads) platform::RemoveTree(Text(staging));
}

// Removes the staging folder; the journal goes last, so a run that dies here still knows what was done.
void ClearStaging(const fs::path& staging) {
    std::error_code ec;
    fs::remove(staging / kReleaseName, ec);  // nothing is left to resume
    fs::remove(staging / kKeepWholeName, ec);
    platform::RemoveTree(Text(staging / "files"));
    platform::RemoveTree(Text(staging / "backup"));
    // A running executable renamed aside (Windows) cannot be removed now; the next run clears it.
    if (Exists(staging / "files") || Exists(staging / "backup")) return;
    platform::RemoveTree(Text(staging));
}

}  // namespace

bool ResolvesInside(const std::string& folder, const std::string& relative) {
    std::error_code ec;
    const fs::path root = fs::canonical(U8(folder), ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(U8(folder) / U8(relative), ec);
    if (ec) return false;
    const fs::path rest = target.lexically_relative(root);
    if (rest.empty()) return false;
    const auto first = *rest.begin();
    return first != ".." && !rest.is_absolute();
}

Recovery RecoverInterruptedUpdate(const std::string& programFolder) {
    const fs::path root = U8(programFolder);
    const fs::path staging = root / StagedUpdate::kStagingName;
    if (!Exists(staging)) return Recovery::Nothing;
    const fs::path journalPath = staging / kJournalName;
    if (!Exists(journalPath)) {
        // The run ended before its commit began: nothing of the program folder was touched. What it
        // downloaded, whole or in part, stays for the next run of that release.
        ClearStagingKeepingDownloads(staging);
        return Recovery::Cleared;
    }
    const auto text = platform::ReadFileBytes(Text(journalPath));
    Journal journal;
    if (!text || !ParseJournal(*text, journal)) return Recovery::Failed;
    int step = 1000;  // recovery is not interrupted by the tests' hook
    const auto saved = std::exchange(StepHook(), nullptr);
    Recovery result = Recovery::Failed;
    if (journal.state == Journal::State::Done) {
        result = Recovery::RolledForward;
    } else if (journal.state == Journal::State::Commit && RollForward(root, staging, journal, step)) {
        // Only removals follow, and a journal still saying "commit" leads the next run to the same end.
        journal.state = Journal::State::Done;
        WriteJournal(staging, journal);
        result = Recovery::RolledForward;
    } else {
        // Nothing is undone before the journal says so on the disk.
        journal.state = Journal::State::RollBack;
        if (WriteJournal(staging, journal) && RollBack(root, staging, journal, step))
            result = Recovery::RolledBack;
    }
    StepHook() = saved;
    if (result != Recovery::Failed) ClearStaging(staging);
    return result;
}

void StagedUpdate::SetCommitStepHookForTesting(std::function<void(int step)> hook) {
    StepHook() = std::move(hook);
}

StagedUpdate::StagedUpdate(std::string programFolder) : programFolder_(std::move(programFolder)) {}

StagedUpdate::~StagedUpdate() {
    if (active_) Discard();
}

std::string StagedUpdate::StagingFolder() const { return programFolder_ + "/" + kStagingName; }

bool StagedUpdate::Begin(const std::string& release) {
    if (RecoverInterruptedUpdate(programFolder_) == Recovery::Failed) return false;
    std::error_code ec;
    const fs::path staging = U8(StagingFolder());
    // Partial downloads are only resumed for the release they belong to.
    const auto marked = platform::ReadFileBytes(Text(staging / kReleaseName));
    if (release.empty() || !marked || *marked != release) platform::RemoveTree(Text(staging));
    fs::remove(staging / kKeepWholeName, ec);  // this run decides again
    entries_.clear();
    newFolders_.clear();
    fs::create_directories(staging / "files", ec);
    if (!release.empty() && !platform::ReplaceFileDurably(Text(staging / kReleaseName), release))
        return Failure("cannot write " + Text(staging / kReleaseName));
    active_ = IsDirectory(staging / "files") && !Exists(staging / kJournalName);
    return active_;
}

void StagedUpdate::KeepWholeDownloads() {
    const fs::path mark = U8(StagingFolder()) / kKeepWholeName;
    if (!platform::ReplaceFileDurably(Text(mark), ""))
        Failure("cannot write " + Text(mark) + ": what arrives whole is dropped if this run stops");
}

StagedUpdate::Staged StagedUpdate::Add(const std::string& listed) {
    switch (CheckEntry(listed)) {
        case EntryCheck::Empty:
            return {Status::Skipped, {}};
        case EntryCheck::Unsafe:
            return {Status::Unsafe, {}};
        case EntryCheck::Ok:
            break;
    }
    const std::string entry = NormalEntry(listed);
    // Two names that Windows takes for one would make the second download overwrite the first there.
    if (ClashesInLetterCase(entry, entries_)) return {Status::Unsafe, {}};
    const std::string relative = ParentOf(entry);
    if (!ResolvesInside(programFolder_, relative)) return {Status::Unsafe, {}};
    // Through a link, a folder of the program folder may still lead into the staging folder.
    if (LiesInside(U8(StagingFolder()), U8(programFolder_) / U8(relative) / "x")) return {Status::Unsafe, {}};

    const auto planned = [this](const std::string& rel) {
        return std::find(newFolders_.begin(), newFolders_.end(), rel) != newFolders_.end();
    };
    if (!relative.empty()) {
        const fs::path real = U8(programFolder_) / U8(relative);
        if (IsDirectory(real) || planned(relative)) {
            // already there, or made by an earlier entry
        } else if (Exists(real)) {
            return {Status::FolderUnavailable, {}};
        } else {
            // Only the last level is made; its parent must exist or be made before it.
            const std::string parent = ParentOf(relative);
            if (!parent.empty() && !IsDirectory(U8(programFolder_) / U8(parent)) && !planned(parent)) {
                return {Status::FolderUnavailable, {}};
            }
            newFolders_.push_back(relative);
        }
    }
    std::error_code ec;
    const fs::path stagedFolder = U8(StagingFolder()) / "files" / U8(relative);
    fs::create_directories(stagedFolder, ec);
    if (!IsDirectory(stagedFolder)) return {Status::FolderUnavailable, {}};
    if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) entries_.push_back(entry);
    std::string folder = Text(stagedFolder.lexically_normal());
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return {Status::Ready, folder};
}

bool StagedUpdate::Commit() {
    if (!active_) return false;
    const fs::path root = U8(programFolder_);
    const fs::path staging = U8(StagingFolder());
    Journal journal;
    journal.folders = newFolders_;
    bool ok = true;
    for (const auto& entry : entries_) {
        const fs::path target = root / U8(entry);
        if (!IsFile(staging / "files" / U8(entry)) || IsDirectory(target)) ok = false;
        journal.entries.push_back({Exists(target), entry});
    }
    ok = ok && FlushStaged(root, staging, entries_);
    int step = 0;
    bool clear = true;
    if (ok) {
        Step(step);
        ok = WriteJournal(staging, journal);
        if (ok && !RollForward(root, staging, journal, step)) {
            ok = false;
            Step(step);
            journal.state = Journal::State::RollBack;
            // Written before anything is undone: a run that dies now is undone, not finished, by the next.
            // What cannot be undone now stays in the staging folder for the next run.
            clear = WriteJournal(staging, journal) && RollBack(root, staging, journal, step);
        } else if (ok) {
            Step(step);
            // Every file is in place: a journal that still says "commit" (the write failed, traced) only
            // leads the next run to the same end.
            journal.state = Journal::State::Done;
            WriteJournal(staging, journal);
        }
    }
    if (clear) {
        Step(step);
        ClearStaging(staging);
    }
    entries_.clear();
    newFolders_.clear();
    active_ = false;
    return ok;
}

void StagedUpdate::Discard() {
    // Only reached before a commit began: nothing of the program folder was touched.
    ClearStagingKeepingDownloads(U8(StagingFolder()));
    entries_.clear();
    newFolders_.clear();
    active_ = false;
}

}  // namespace updater
