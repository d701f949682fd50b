#include "ExeVersion.h"

#include "VersionText.h"
#include "platform/versioninfo.h"

namespace updater {

namespace {

std::uint32_t Dword(const std::array<std::uint8_t, 52>& record, std::size_t offset) {
    return static_cast<std::uint32_t>(record[offset]) | static_cast<std::uint32_t>(record[offset + 1]) << 8 |
           static_cast<std::uint32_t>(record[offset + 2]) << 16 |
           static_cast<std::uint32_t>(record[offset + 3]) << 24;
}

int SignedWord(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFFu));
}

}  // namespace

std::string VersionText(const std::array<std::uint8_t, 52>& fixedFileInfo) {
    // dwProductVersionMS at byte 16, dwProductVersionLS at byte 20.
    const std::uint32_t ms = Dword(fixedFileInfo, 16);
    const std::uint32_t ls = Dword(fixedFileInfo, 20);
    return velquist::DottedVersion(SignedWord(ms >> 16), SignedWord(ms), SignedWord(ls >> 16),
                                   SignedWord(ls));
}

std::string GetExeVersion(const std::string& path) {
    const auto record = platform::ReadFixedFileInfo(path);
    if (!record) return {};
    return VersionText(*record);
}

}  // namespace updater
