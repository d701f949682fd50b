#include "longpath.h"

#include "platform/win32/textconv.h"

namespace platform::win {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
// The shortest limit among the calls the layer makes: CreateDirectoryW leaves room for an 8.3 name.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

bool StartsWith(std::wstring_view text, std::wstring_view part) {
    return text.substr(0, part.size()) == part;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return {};
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The size a second call needs can change in between (another thread's current folder); ask again.
    for (int attempt = 0; attempt < 4 && size != 0; ++attempt) {
        std::wstring full(size, L'\0');
        const DWORD written = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (written == 0) return {};
        if (written < size) {
            full.resize(written);
            return full;
        }
        size = written;
    }
    return {};
}

std::wstring LongForm(std::wstring path) {
    if (path.size() < kShortPathLimit || StartsWith(path, kLongPrefix)) return path;
    std::wstring full = FullPath(path);
    if (full.size() < 3) return path;
    if (StartsWith(full, L"\\\\")) {
        // "\\.\device" stays as it is; "\\server\share\..." becomes "\\?\UNC\server\share\...".
        if (full[2] == L'.' || full[2] == L'?') return full;
        return std::wstring(kLongUncPrefix) + full.substr(2);
    }
    if (full[1] != L':') return path;
    return std::wstring(kLongPrefix) + full;
}

std::wstring FileApiPath(std::string_view utf8) { return LongForm(Widen(utf8)); }

std::wstring WithoutLongPrefix(std::wstring path) {
    if (StartsWith(path, kLongUncPrefix)) return L"\\\\" + path.substr(kLongUncPrefix.size());
    if (StartsWith(path, kLongPrefix)) return path.substr(kLongPrefix.size());
    return path;
}

}  // namespace platform::win
