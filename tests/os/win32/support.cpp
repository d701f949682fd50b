#include "support.h"

#include <windows.h>

namespace ostest {

std::string ExeSuffix() { return ".exe"; }

fs::path SelfFolder() {
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return fs::path(std::wstring(buffer, n)).parent_path();
}

fs::path AnyLengthPath(const std::string& path) {
    return path.rfind("\\\\", 0) == 0 ? U8(path) : U8("\\\\?\\" + path);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    // The runtime's directory listing cuts a long path short; the system's own lists it whole.
    const std::wstring pattern = AnyLengthPath(folder).wstring() + L"\\*";
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    HANDLE found = ::FindFirstFileW(pattern.c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(Str(fs::path(name)));
    } while (::FindNextFileW(found, &entry));
    ::FindClose(found);
    return names;
}

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
}

}  // namespace ostest
