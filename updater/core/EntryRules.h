#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Which entries of a version list the updater takes. The list is the same for every install, so the rules
// are the same on every system: what Windows cannot store under the name given is refused on Linux too.
// Pure functions on UTF-8 std::string; nothing throws.
namespace updater {

// The staging folder's name in the program folder.
inline constexpr const char* kStagingFolderName = ".update-staging";
// A download cut short keeps what arrived beside the file's name in the staging folder, with what it needs to
// ask for the rest (the address and the server's validator), until the file is complete.
inline constexpr const char* kPartialSuffix = ".partial";
inline constexpr const char* kPartialInfoSuffix = ".partial-info";

enum class EntryCheck {
    Ok,
    Empty,   // an empty line of the list (a final CR LF): nothing to fetch
    Unsafe,  // would land outside the program folder or inside the staging folder, names no file, names
             // one that Windows cannot store, or takes a name of a partial download's files
};

// Text-only check of a list entry, name by name: absolute paths, drive letters, "..", a missing file name
// and the staging folder itself (however spelt: "./.update-staging", trailing dots or spaces, any letter
// case) are refused, and so is every name Windows would store under another name or not at all: one that
// ends in a dot or a space, holds a control character or one of < > : " | ? * \, or is a device name
// (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with a superscript 1, 2 or 3), with or without
// an extension ("con.txt", "Aux.tar.gz").
// A file or folder name ending in ".partial" or ".partial-info" (any letter case, as Windows compares) is
// refused too, whether or not "X" itself is listed: the staging folder keeps a partial download of "X" under
// those names beside "X", so such an entry and the download of "X" would share one file (which breaks every
// commit), and a folder of that name would stand in the way of the download. Refusing it only beside a
// listed "X" would need to know every name the staging folder may still hold from an earlier run; this rule
// needs nothing but the name, and no program folder needs such names.
EntryCheck CheckEntry(const std::string& entry);

// The part of CheckEntry that keeps an entry inside the program folder and out of the staging folder,
// without the rules on names Windows cannot store: what a journal of an earlier version may name.
bool StaysInProgramFolder(const std::string& entry);

// The entry with "." and empty folder names dropped ("a/./b" and "a//b" name "a/b").
std::string NormalEntry(const std::string& entry);

// The name as Windows compares names: the letters of the Latin (ASCII, Latin-1, Latin Extended-A), Greek
// and Cyrillic alphabets and the fullwidth Latin letters in lower case; everything else as it is.
std::string FoldedLetterCase(const std::string& utf8);

// True when the normalised entry, or one of its folders, is a file or folder of an earlier normalised
// entry spelt in another letter case ("Skin.ini" after "skin.ini", "skin/a" after "Skin/b"): one name on
// Windows, two on Linux. The same spelling twice is the same file and no clash.
bool ClashesInLetterCase(const std::string& entry, const std::vector<std::string>& earlier);

// The index of the first line from `first` on that the updater refuses (CheckEntry, or a clash in letter
// case with an earlier line); nullopt when it takes them all. Checked before anything is stopped or fetched,
// so a list is taken or refused whole.
std::optional<std::size_t> FirstRefusedEntry(const std::vector<std::string>& lines, std::size_t first);

}  // namespace updater
