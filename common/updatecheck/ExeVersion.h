#pragma once
#include <array>
#include <cstdint>
#include <string>

// Reading the installed client's product version. Returns plain values; nothing throws.
namespace updater {

// "major.minor.build.revision" from the product version of the file's fixed version record, each part its
// 16-bit word read as a signed number; "" when the file is missing or carries no version information.
std::string GetExeVersion(const std::string& path);

// The same text from a 52-byte VS_FIXEDFILEINFO record (little-endian).
std::string VersionText(const std::array<std::uint8_t, 52>& fixedFileInfo);

}  // namespace updater
