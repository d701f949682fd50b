#include "StagedUpdate.h"

#include "modFunction.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace updater {

namespace {

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string ParentOf(const std::string& relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

EntryCheck CheckEntry(const std::string& entry) {
    if (entry.empty()) return EntryCheck::Empty;
    if (entry.front() == '/' || entry.find(':') != std::string::npos) return EntryCheck::Unsafe;
    for (unsigned char c : entry) {
        if (c < 0x20 || c == 0x7F || c == '\\') return EntryCheck::Unsafe;
    }
    const auto parts = SplitAt(entry, "/");
    for (const auto& part : parts) {
        if (part == "..") return EntryCheck::Unsafe;
    }
    if (parts.back().empty() || parts.back() == ".") return EntryCheck::Unsafe;
    if (Lower(parts.front()) == StagedUpdate::kStagingName) return EntryCheck::Unsafe;
    return EntryCheck::Ok;
}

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

StagedUpdate::StagedUpdate(std::string programFolder) : programFolder_(std::move(programFolder)) {}

StagedUpdate::~StagedUpdate() {
    if (active_) Discard();
}

std::string StagedUpdate::StagingFolder() const { return programFolder_ + "/" + kStagingName; }

bool StagedUpdate::Begin() {
    std::error_code ec;
    const fs::path staging = U8(StagingFolder());
    fs::remove_all(staging, ec);
    entries_.clear();
    newFolders_.clear();
    fs::create_directories(staging / "files", ec);
    active_ = IsDirectory(staging / "files");
    return active_;
}

StagedUpdate::Staged StagedUpdate::Add(const std::string& entry) {
    switch (CheckEntry(entry)) {
        case EntryCheck::Empty:
            return {Status::Skipped, {}};
        case EntryCheck::Unsafe:
            return {Status::Unsafe, {}};
        case EntryCheck::Ok:
            break;
    }
    const auto slash = entry.rfind('/');
    const std::string relative = slash == std::string::npos ? std::string() : entry.substr(0, slash);
    if (!ResolvesInside(programFolder_, relative)) return {Status::Unsafe, {}};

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
    const auto u8 = stagedFolder.lexically_normal().u8string();
    std::string folder(u8.begin(), u8.end());
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return {Status::Ready, folder};
}

bool StagedUpdate::Commit() {
    if (!active_) return false;
    const fs::path root = U8(programFolder_);
    const fs::path files = U8(StagingFolder()) / "files";
    const fs::path backup = U8(StagingFolder()) / "backup";
    std::vector<fs::path> madeFolders;
    struct Moved {
        fs::path target;
        fs::path backup;  // empty when there was no file before
    };
    std::vector<Moved> moved;
    bool ok = true;

    for (const auto& relative : newFolders_) {
        std::error_code ec;
        const fs::path folder = root / U8(relative);
        if (IsDirectory(folder)) continue;
        if (!fs::create_directory(folder, ec) || ec) {
            ok = false;
            break;
        }
        madeFolders.push_back(folder);
    }
    for (std::size_t i = 0; ok && i < entries_.size(); ++i) {
        std::error_code ec;
        const fs::path staged = files / U8(entries_[i]);
        const fs::path target = root / U8(entries_[i]);
        if (!fs::is_regular_file(staged, ec) || IsDirectory(target)) {
            ok = false;
            break;
        }
        Moved move{target, {}};
        if (Exists(target)) {
            // Keep what the installed file allowed (an executable stays executable).
            const auto permissions = fs::status(target, ec).permissions();
            if (!ec) fs::permissions(staged, permissions, ec);
            move.backup = backup / U8(entries_[i]);
            fs::create_directories(move.backup.parent_path(), ec);
            fs::rename(target, move.backup, ec);
            if (ec) {
                ok = false;
                break;
            }
        }
        fs::rename(staged, target, ec);
        if (ec) {
            if (!move.backup.empty()) fs::rename(move.backup, target, ec);
            ok = false;
            break;
        }
        moved.push_back(move);
    }
    if (!ok) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ec;
            fs::remove(it->target, ec);
            if (!it->backup.empty()) fs::rename(it->backup, it->target, ec);
        }
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) {
            std::error_code ec;
            fs::remove(*it, ec);
        }
    }
    Discard();
    return ok;
}

void StagedUpdate::Discard() {
    std::error_code ec;
    // A running executable renamed aside (Windows) cannot be removed now; the next run clears it.
    fs::remove_all(U8(StagingFolder()), ec);
    entries_.clear();
    newFolders_.clear();
    active_ = false;
}

}  // namespace updater
