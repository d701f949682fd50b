// Removal of a whole folder in the path's long form: the C++ library's own removal lists a folder only
// while its path fits in MAX_PATH, so a program folder under a long path would keep what it stages there.
#include <windows.h>

#include <string>
#include <vector>

#include "handle.h"
#include "longpath.h"
#include "platform/paths.h"
#include "platform/win32/textconv.h"

namespace platform {

namespace {

bool Gone() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A read-only file or folder refuses its removal until the attribute is off.
void AllowRemoval(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool RemoveEntry(const std::wstring& path, DWORD attributes);

// Removes what the folder holds, then the folder. path is in the long form, so no name inside is too long.
bool RemoveFolder(const std::wstring& path, DWORD attributes) {
    struct Entry {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    {
        WIN32_FIND_DATAW data{};
        const win::FindHandle search(FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data,
                                                      FindExSearchNameMatch, nullptr, 0));
        if (search.valid()) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") entries.push_back({name, data.dwFileAttributes});
            } while (FindNextFileW(search.get(), &data));
        }
    }
    bool all = true;
    for (const Entry& entry : entries) all = RemoveEntry(path + L"\\" + entry.name, entry.attributes) && all;
    AllowRemoval(path, attributes);
    return (RemoveDirectoryW(path.c_str()) || Gone()) && all;
}

bool RemoveEntry(const std::wstring& path, DWORD attributes) {
    // A junction or a symbolic link to a folder is a folder entry of its own: removed, never entered.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveFolder(path, attributes);
    AllowRemoval(path, attributes);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) || Gone();
    return DeleteFileW(path.c_str()) || Gone();
}

}  // namespace

bool RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    std::wstring full = win::FullPath(win::WithoutLongPrefix(win::Widen(path)));
    while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // "C:" or "\\server\share": a root, never removed whole.
    const bool share = full.rfind(L"\\\\", 0) == 0;
    if (full.size() <= 2 || (share && full.find(L'\\', full.find(L'\\', 2) + 1) == std::wstring::npos))
        return false;
    // The long form whatever the length, so that every path below it may be as long as it is.
    std::wstring root = win::LongForm(full);
    if (root.rfind(L"\\\\?\\", 0) != 0) root = (share ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full);
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Gone();
    return RemoveEntry(root, attributes);
}

}  // namespace platform
