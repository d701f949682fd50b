#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FolderTree.h"
#include "StagedUpdate.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "VersionList.h"

namespace fs = std::filesystem;
using updater::StagedUpdate;

namespace {

bool StrictlyInside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    const fs::path rest = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(folder, ec));
    return !ec && !rest.empty() && *rest.begin() != ".." && *rest.begin() != ".";
}

// Pieces that entries are made of: ordinary names, the program's own files and folders, the staging
// folder in the spellings that reach it, links, and what the entry rules must refuse.
const std::vector<std::string> kPieces = {
    "a",
    "b",
    "Skin",
    "default",
    "Skin.ini",
    "Velquist.exe",
    "taken",
    "new.txt",
    ".update-staging",
    ".UPDATE-STAGING",
    ".update-staging.",
    ".update-staging ",
    "files",
    "backup",
    "journal",
    ".",
    "..",
    "",
    "...",
    "C:",
    "a\\b",
    "%2e%2e",
    "~",
    "a b",
    "\x01",
    "\xC3\xBC.txt",
    "inward",
    "outward",
};

std::string RandomEntry(std::mt19937& random) {
    std::string entry;
    const int parts = 1 + static_cast<int>(random() % 4);
    if (random() % 8 == 0) entry = "/";
    if (random() % 6 == 0) entry += "./";
    for (int i = 0; i < parts; ++i) {
        if (i > 0) entry += "/";
        entry += kPieces[random() % kPieces.size()];
    }
    return entry;
}

// Any list of entries: each one is refused, or its file is staged strictly inside the staging folder and,
// once committed, installed exactly at the place it names; the rest of the program folder stays as it was.
// A refused entry or a failed commit leaves the whole folder as it was.
TEST(EntryRulesFuzz, EveryEntryIsRefusedOrInstalledExactlyWhereItNames) {
    std::mt19937 random(20261213);
    const TempFolder base;
    const fs::path outside = base.path() / "outside";
    const fs::path folder = base.path() / "program";
    fs::create_directories(outside);
    const int rounds = 2000;
    int installed = 0;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(folder);
        fs::create_directories(folder / "Skin/default");
        WriteRawFile(Str(folder / "Velquist.exe"), "old client");
        WriteRawFile(Str(folder / "Skin/default/Skin.ini"), "old skin");
        WriteRawFile(Str(folder / "taken"), "a file");
        std::error_code ec;
        fs::create_directory_symlink(folder / StagedUpdate::kStagingName / "files", folder / "inward", ec);
        fs::create_directory_symlink(outside, folder / "outward", ec);
        const FolderTree before = ReadFolderTree(folder);

        std::vector<std::string> entries;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) entries.push_back(RandomEntry(random));
        std::string why;
        for (const auto& e : entries) why += "[" + e + "] ";

        StagedUpdate update(Str(folder));
        ASSERT_TRUE(update.Begin()) << why;
        const fs::path staging = U8(update.StagingFolder()) / "files";
        FolderTree expected = before;
        bool accepted = true;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto staged = update.Add(entries[i]);
            if (staged.status == StagedUpdate::Status::Skipped) continue;
            if (staged.status != StagedUpdate::Status::Ready) {
                accepted = false;
                break;
            }
            ASSERT_TRUE(StrictlyInside(staging, U8(staged.folder) / "x")) << why << staged.folder;
            // The file name: the entry after its last "/".
            const fs::path file = U8(staged.folder) / U8(entries[i].substr(entries[i].rfind('/') + 1));
            ASSERT_TRUE(StrictlyInside(staging, file)) << why;
            const std::string content = "content " + std::to_string(i);
            WriteRawFile(Str(file), content);
            const std::string normal = updater::NormalEntry(entries[i]);
            for (auto slash = normal.find('/'); slash != std::string::npos;
                 slash = normal.find('/', slash + 1)) {
                if (!expected.count(normal.substr(0, slash))) expected[normal.substr(0, slash)] = "<dir>";
            }
            expected[normal] = content;
        }
        const bool committed = accepted && update.Commit();
        if (!accepted) update.Discard();
        EXPECT_FALSE(fs::exists(folder / StagedUpdate::kStagingName)) << why;
        if (committed) {
            ++installed;
            EXPECT_EQ(ReadFolderTree(folder), expected) << why;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].empty()) continue;
                EXPECT_EQ(ReadAll(folder / U8(entries[i])), expected[updater::NormalEntry(entries[i])])
                    << why;
            }
        } else {
            ++refused;
            EXPECT_EQ(ReadFolderTree(folder), before) << why;
        }
        EXPECT_TRUE(fs::is_empty(outside)) << why;
        if (::testing::Test::HasFailure()) break;
    }
    // Turns random entry lists into staged updates of a fresh program folder and checks where each
    // file lands. RandomEntry joins pieces drawn from kPieces into entries. Each round rebuilds
    // the folder, adds a link into the staging folder's files and a link to a folder outside, then
    // adds every entry to a StagedUpdate. The round commits only if every entry was Ready or
    // Skipped; otherwise it discards. The resulting folder tree is then compared with a tree
    // predicted from updater::NormalEntry, or with the untouched tree. StrictlyInside judges
    // staged paths by where links really lead.
    EXPECT_GT(installed, rounds / 20);
    EXPECT_GT(refused, rounds / 20);
}

}  // namespace
