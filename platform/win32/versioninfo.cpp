// The fixed version record from the executable's VERSIONINFO resource.
#include "platform/versioninfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "longpath.h"

namespace platform {

std::optional<std::array<std::uint8_t, 52>> ReadFixedFileInfo(const std::string& path) {
    const std::wstring file = win::FileApiPath(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size < 1) return std::nullopt;
    std::vector<std::uint8_t> buffer(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, buffer.data())) return std::nullopt;
    void* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(buffer.data(), L"\\", &fixed, &length) || !fixed || length < 52)
        return std::nullopt;
    std::array<std::uint8_t, 52> record{};
    std::memcpy(record.data(), fixed, record.size());
    return record;
}

}  // namespace platform
