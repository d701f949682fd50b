#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"

namespace platform {

// The 52-byte VS_FIXEDFILEINFO record of an executable: from its VERSIONINFO resource on Windows
// (GetFileVersionInfoSizeA / GetFileVersionInfoA / VerQueryValueA "\\"), from its ELF note on Linux
// (note owner "VS_VERSION_INFO", type 1, descriptor = the same 52 bytes, little-endian).
// nullopt when the file is missing or carries no version information.
std::optional<std::array<std::uint8_t, 52>> ReadFixedFileInfo(const std::string& path);

}  // namespace platform
