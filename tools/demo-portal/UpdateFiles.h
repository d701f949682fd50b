#pragma once
// Maps a request under /soft/Velquist/ to a file of the update folder, refusing anything that would
// leave the folder.

#include <filesystem>
#include <string_view>

namespace portal {

enum class UpdateLookup { Found, Refused, Missing };

struct UpdateFile {
    UpdateLookup result = UpdateLookup::Missing;
    std::filesystem::path path;  // the regular file to send when Found
};

// relative is the decoded request path after "/soft/Velquist/". Segments "..", "." and empty ones,
// backslashes and NULs are refused, and so is a name that resolves (through links) outside root.
UpdateFile ResolveUpdateFile(const std::filesystem::path& root, std::string_view relative);

// Content type by file name: text for .ini, .txt, .manifest and .sig (UTF-8), bytes for everything else.
const char* UpdateContentType(const std::filesystem::path& file);

}  // namespace portal
