/*
 * Table tests for updater::CheckEntry and updater::FirstRefusedEntry: paths that leave the folder,
 * names Windows cannot store, partial-download names, and entries that clash in letter case. The
 * list cases are shared by two tests. One runs them through FirstRefusedEntry. On Windows, the
 * other compares them with what the file system itself does when names differ only in case. A last
 * test checks that StagedUpdate::Add refuses such clashes itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EntryRules.h"
#include "StagedUpdate.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using updater::CheckEntry;
using updater::EntryCheck;

namespace {

TEST(CheckEntry, RefusesEverythingThatLeavesTheProgramFolder) {
    const struct {
        const char* entry;
        EntryCheck expected;
    } cases[] = {
        {"Velquist.exe", EntryCheck::Ok},
        {"Skin/default/Skin.ini", EntryCheck::Ok},
        {"a/./b.txt", EntryCheck::Ok},
        {"..name.txt", EntryCheck::Ok},
        {"", EntryCheck::Empty},
        {"/etc/passwd", EntryCheck::Unsafe},
        {"C:/Windows/x.dll", EntryCheck::Unsafe},
        {"file.txt:stream", EntryCheck::Unsafe},
        {"../outside.txt", EntryCheck::Unsafe},
        {"Skin/../../outside.txt", EntryCheck::Unsafe},
        {"Skin/..", EntryCheck::Unsafe},
        {"Skin/", EntryCheck::Unsafe},
        {".", EntryCheck::Unsafe},
        {".update-staging/x", EntryCheck::Unsafe},
        {"./.update-staging/files/x", EntryCheck::Unsafe},
        {".//.update-staging/files/x", EntryCheck::Unsafe},
        {".UPDATE-STAGING/files/x", EntryCheck::Unsafe},
        {".update-staging./files/x", EntryCheck::Unsafe},
        {".update-staging /files/x", EntryCheck::Unsafe},
        {"Skin/.update-staging/x", EntryCheck::Ok},
        {"Skin./x", EntryCheck::Unsafe},
        {"Skin/x.", EntryCheck::Unsafe},
        {"Skin /x", EntryCheck::Unsafe},
        {"...", EntryCheck::Unsafe},
        {"a\x01"
         "b",
         EntryCheck::Unsafe},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckEntry(c.entry), c.expected) << '"' << c.entry << '"';
    }
}

// Names Windows cannot store as given, refused on every system alike, and their near misses.
TEST(CheckEntry, RefusesNamesWindowsCannotStore) {
    const struct {
        const char* entry;
        EntryCheck expected;
        const char* why;
    } cases[] = {
        {"CON", EntryCheck::Unsafe, "device name"},
        {"con.txt", EntryCheck::Unsafe, "device name with an extension, any letter case"},
        {"Aux.tar.gz", EntryCheck::Unsafe, "the extension starts at the first dot"},
        {"NUL", EntryCheck::Unsafe, "device name"},
        {"prn.ini", EntryCheck::Unsafe, "device name"},
        {"CON .txt", EntryCheck::Unsafe, "spaces before the extension do not count"},
        {"COM1", EntryCheck::Unsafe, "serial port"},
        {"com9.log", EntryCheck::Unsafe, "serial port"},
        {"LPT1", EntryCheck::Unsafe, "printer port"},
        {"lpt9.txt", EntryCheck::Unsafe, "printer port"},
        {"COM0", EntryCheck::Unsafe, "port 0, reserved too"},
        {"LPT0.txt", EntryCheck::Unsafe, "port 0, reserved too"},
        {"COM\xC2\xB9", EntryCheck::Unsafe, "superscript one counts as a digit"},
        {"lpt\xC2\xB2.txt", EntryCheck::Unsafe, "superscript two counts as a digit"},
        {"COM\xC2\xB3.ini", EntryCheck::Unsafe, "superscript three counts as a digit"},
        {"Skin/CON/x.ini", EntryCheck::Unsafe, "a device name as a folder"},
        {"Skin/default/nul.bmp", EntryCheck::Unsafe, "a device name below folders"},
        {"./aux", EntryCheck::Unsafe, "after a \".\" folder"},
        {"COM10", EntryCheck::Ok, "no device: two digits"},
        {"LPT", EntryCheck::Ok, "no device: no digit"},
        {"COM\xC2\xB4", EntryCheck::Ok, "no device: an accent, not a digit"},
        {"CONSOLE.txt", EntryCheck::Ok, "no device: a longer name"},
        {"icon.png", EntryCheck::Ok, "no device: it ends in con"},
        {"x.con", EntryCheck::Ok, "no device: an extension only"},
        {".nul", EntryCheck::Ok, "no device: nothing before the dot"},
        {"a<b.txt", EntryCheck::Unsafe, "<"},
        {"a>b.txt", EntryCheck::Unsafe, ">"},
        {"a\"b.txt", EntryCheck::Unsafe, "quotation mark"},
        {"a|b.txt", EntryCheck::Unsafe, "|"},
        {"a?b.txt", EntryCheck::Unsafe, "?"},
        {"Skin/*.ini", EntryCheck::Unsafe, "*"},
        {"Skin:x/a.txt", EntryCheck::Unsafe, ": in a folder"},
        {"a\tb.txt", EntryCheck::Unsafe, "tab"},
        {"a\x1F"
         "b.txt",
         EntryCheck::Unsafe, "control character 31"},
        {"a\x7F"
         "b.txt",
         EntryCheck::Unsafe, "delete"},
        {"\xE7\x9A\xAE\xE8\x82\xA4/\xE9\xBB\x98\xE8\xAE\xA4.ini", EntryCheck::Ok, "Chinese names"},
        {"a#b%20+c~d.txt", EntryCheck::Ok, "characters Windows takes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckEntry(c.entry), c.expected) << '"' << c.entry << "\": " << c.why;
    }
}

// The names the staging folder gives a partial download beside its file, which no entry may take.
TEST(CheckEntry, RefusesTheNamesOfPartialDownloads) {
    const struct {
        const char* entry;
        EntryCheck expected;
        const char* why;
    } cases[] = {
        {"engine.dll.partial", EntryCheck::Unsafe, "a partial download's data"},
        {"engine.dll.partial-info", EntryCheck::Unsafe, "a partial download's record"},
        {"Skin/Skin.ini.partial", EntryCheck::Unsafe, "below a folder"},
        {"engine.dll.PARTIAL", EntryCheck::Unsafe, "another letter case is the same file on Windows"},
        {"engine.dll.Partial-Info", EntryCheck::Unsafe, "another letter case is the same file on Windows"},
        {".partial", EntryCheck::Unsafe, "the suffix alone"},
        {"data.partial/x.txt", EntryCheck::Unsafe, "a folder in the way of the download of \"data\""},
        {"engine.partial.dll", EntryCheck::Ok, "the suffix inside the name"},
        {"engine.dll.partials", EntryCheck::Ok, "a longer extension"},
        {"engine.dll.partial-information", EntryCheck::Ok, "a longer extension"},
        {"engine.dllpartial", EntryCheck::Ok, "no dot before it"},
        {"partial/x.txt", EntryCheck::Ok, "a folder named partial"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckEntry(c.entry), c.expected) << '"' << c.entry << "\": " << c.why;
    }
}

struct ListCase {
    const char* why;
    std::vector<std::string> lines;  // line 0 is the version
    std::optional<std::size_t> refused;
    bool oneFileOnWindows;  // the last entry names the same file as an earlier one where case does not count
};

const ListCase kListCases[] = {
    {"distinct names", {"1.0.0.1", "a.txt", "b.txt"}, std::nullopt, false},
    {"the same entry twice is one file", {"1.0.0.1", "Velquist.exe", "Velquist.exe"}, std::nullopt, false},
    {"the same file spelt with \"./\"", {"1.0.0.1", "Skin/a.txt", "./Skin//a.txt"}, std::nullopt, false},
    {"empty lines are skipped", {"1.0.0.1", "", "a.txt", ""}, std::nullopt, false},
    {"a later refused name refuses the list", {"1.0.0.1", "update", "", "CON.txt"}, 3, false},
    {"the first refused entry is named", {"1.0.0.1", "a?b", "../x"}, 1, false},
    {"a partial download's name beside its file",
     {"1.0.0.1", "update", "engine.dll", "engine.dll.partial"},
     3,
     false},
    {"a partial download's record before its file",
     {"1.0.0.1", "engine.dll.partial-info", "engine.dll"},
     1,
     false},
    {"a partial download's name without its file", {"1.0.0.1", "update", "Skin.ini.Partial"}, 2, false},
    {"ASCII letter case", {"1.0.0.1", "Readme.txt", "a.txt", "README.TXT"}, 3, true},
    {"a folder in another case", {"1.0.0.1", "Skin/a.ini", "skin/b.ini"}, 2, false},
    {"a file and a folder in another case", {"1.0.0.1", "data", "DATA/x.txt"}, 2, false},
    {"Latin-1", {"1.0.0.1", "\xC3\x84rger.txt", "\xC3\xA4rger.txt"}, 2, true},
    {"Latin Extended-A",
     {"1.0.0.1",
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA.txt",
      "\xC5\x82\xC3\xB3"
      "d\xC5\xBA.txt"},
     2,
     true},
    {"y with diaeresis", {"1.0.0.1", "\xC5\xB8.txt", "\xC3\xBF.txt"}, 2, true},
    {"Greek", {"1.0.0.1", "\xCE\xA9.txt", "\xCF\x89.txt"}, 2, true},
    {"Greek with tonos", {"1.0.0.1", "\xCE\x86.txt", "\xCE\xAC.txt"}, 2, true},
    {"Cyrillic", {"1.0.0.1", "\xD0\xAF.txt", "\xD1\x8F.txt"}, 2, true},
    {"Cyrillic Io", {"1.0.0.1", "\xD0\x81.txt", "\xD1\x91.txt"}, 2, true},
    {"fullwidth Latin", {"1.0.0.1", "\xEF\xBC\xA1.txt", "\xEF\xBD\x81.txt"}, 2, true},
    {"a Chinese name with an extension in another case",
     {"1.0.0.1", "\xE9\xBB\x98\xE8\xAE\xA4.ini", "\xE9\xBB\x98\xE8\xAE\xA4.INI"},
     2,
     true},
    {"sharp s is no SS",
     {"1.0.0.1",
      "stra\xC3\x9F"
      "e.txt",
      "STRASSE.txt"},
     std::nullopt,
     false},
};

TEST(FirstRefusedEntry, RefusesTheListAtItsFirstEntryWindowsCannotStore) {
    for (const auto& c : kListCases) {
        EXPECT_EQ(updater::FirstRefusedEntry(c.lines, 1), c.refused) << c.why;
    }
}

#ifdef _WIN32
// Windows' file system (and Wine's) compares names without regard to letter case, and agrees with the
// rules: the last entry of a clash finds the file the earlier one made; the others do not. (Elsewhere names
// differing in case are two files, and there is nothing to compare with.)
TEST(FirstRefusedEntry, LetterCaseClashesAreTheFileSystemsOwn) {
    const TempFolder folder;
    WriteRawFile(folder.File("probe"), "x");
    if (!fs::exists(folder.path() / "PROBE"))
        GTEST_SKIP() << "the temporary folder keeps names differing in letter case apart";
    for (const auto& c : kListCases) {
        // Lists of two plain names the rules take apart from their letter case.
        if (c.lines.size() != 3 || c.lines[1] == c.lines[2]) continue;
        if (c.lines[1].find('/') != std::string::npos || c.lines[2].find('/') != std::string::npos) continue;
        if (CheckEntry(c.lines[1]) != EntryCheck::Ok || CheckEntry(c.lines[2]) != EntryCheck::Ok) continue;
        const fs::path first = folder.path() / U8(c.lines[1]);
        const fs::path last = folder.path() / U8(c.lines[2]);
        WriteRawFile(Str(first), "first");
        EXPECT_EQ(fs::exists(last), c.oneFileOnWindows) << c.why;
        fs::remove(first);
    }
}
#endif

// The staged update refuses a clash itself, whoever calls it.
TEST(StagedUpdateEntries, AClashInLetterCaseIsRefused) {
    const TempFolder folder;
    fs::create_directories(folder.path() / "Skin");
    updater::StagedUpdate update(folder.Utf8Path());
    ASSERT_TRUE(update.Begin());
    EXPECT_EQ(update.Add("Skin/a.ini").status, updater::StagedUpdate::Status::Ready);
    EXPECT_EQ(update.Add("Skin/a.ini").status, updater::StagedUpdate::Status::Ready) << "the same file again";
    EXPECT_EQ(update.Add("skin/b.ini").status, updater::StagedUpdate::Status::Unsafe);
    EXPECT_EQ(update.Add("Skin/A.INI").status, updater::StagedUpdate::Status::Unsafe);
    EXPECT_EQ(update.Add("nul.txt").status, updater::StagedUpdate::Status::Unsafe);
    update.Discard();
}

}  // namespace
