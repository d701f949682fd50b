#pragma once
#include <optional>
#include <string>

#include "ReleaseManifest.h"

// What `velquist-channel publish` takes from a release's program folder: every file with its size and
// SHA-256, entries in byte order, leaving out the member's settings and an updater's staging folder.
namespace signer {

// The folder's files, or nothing with `error` set: a symbolic link anywhere in it is refused (its target
// is not the release's), as is anything that is neither a file nor a folder.
std::optional<updater::ReleaseManifest> ReadProgramFolder(const std::string& folder, std::string* error);

// The first entry whose top name is one the channel uses for its own files (compared as Windows does,
// whatever the letter case), or "".
std::string ClashWithChannel(const updater::ReleaseManifest& release);

}  // namespace signer
