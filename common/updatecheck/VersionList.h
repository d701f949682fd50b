#pragma once
#include <string>
#include <vector>

// The version list the portal serves: its query number, its lines and the version it names. Pure functions
// on UTF-8 std::string; nothing throws.
namespace updater {

// The query number of a version-list fetch for a pseudo-random r in [0, 1): 1 to 9999.
int QueryNumber(double r);
// A fresh query number from a generator seeded with the current time.
int FreshQueryNumber();

// The fetched version list: every "\" becomes "/", then the text is split at CR LF (a lone LF splits
// nothing). Every piece counts, empty ones included.
std::vector<std::string> SplitVersionList(std::string text);

// True when the text, spaces at its two ends aside, is four decimal numbers joined by ".", each of which may
// carry a leading "-" (the form of the installed version text).
bool LooksLikeVersion(const std::string& text);

// True when the split list is a version list: line 0 looks like a version and at least one later line
// names a file. Anything else (an HTML page, a list without files) is treated as no answer.
bool IsVersionList(const std::vector<std::string>& lines);

// Line 0 of the list against the installed version: equal once spaces at both ends are removed, exactly.
bool SameVersion(const std::string& listed, const std::string& installed);

}  // namespace updater
