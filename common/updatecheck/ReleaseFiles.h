#pragma once
#include <string>
#include <string_view>

#include "ReleaseManifest.h"

// The release's file index, published beside the version list: every file of the release's program folder
// with its size and SHA-256, whether the list names it or not. The list names only what differs from a
// kept release; an install older than every kept release also has files the list leaves out, and the
// index is how an updater finds them and ends with exactly the release. Updaters that do not know it
// read the list and the manifest as before.
//
//   velquist-files 1 LF
//   version SP <line 0 of the list> LF
//   file SP <size> SP <sha-256> SP <entry> LF      (once per file, entries in byte order)
//
// The rules of every line are the manifest's (ReleaseManifest.h); only the first line differs, so that a
// signature over one kind of file never stands for the other. With an update key the channel signs the
// index (kReleaseFilesSignatureName) and the patch index (kPatchIndexSignatureName) as it signs the
// manifest; a keyed updater uses neither without its signature.
namespace updater {

inline constexpr const char* kReleaseFilesName = "Velquist_ver.files";
inline constexpr const char* kReleaseFilesSignatureName = "Velquist_ver.files.sig";
inline constexpr const char* kPatchIndexSignatureName = "Velquist_ver.patches.sig";

// The index in `bytes` (its version and files, as a ReleaseManifest), or nothing with `error` set.
ParsedManifest ParseReleaseFiles(std::string_view bytes);

// The index's one spelling. The values must be valid (see ManifestValueProblem); entries are sorted.
std::string FormatReleaseFiles(const ReleaseManifest& files);

}  // namespace updater
