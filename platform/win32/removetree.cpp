// Listing and removal of a whole folder in the path's long form: the C++ library lists a folder only while
// its path fits in MAX_PATH, so a program folder under a long path would keep what it stages there.
#include <windows.h>

#include <optional>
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

struct Entry {
    std::wstring name;
    DWORD attributes;
};

// Adds what the folder holds ("." and ".." left out) to entries; false when it could not be listed whole.
// path is in the long form, so no name inside is too long.
bool ListFolder(const std::wstring& path, std::vector<Entry>& entries) {
    WIN32_FIND_DATAW data{};
    const win::FindHandle search(
        FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!search.valid()) return false;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, data.dwFileAttributes});
    } while (FindNextFileW(search.get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// A junction or a symbolic link to a folder is an entry of its own, never entered.
bool IsRealFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The full path without closing separators ("C:" for a drive's root).
std::wstring FullPathOf(const std::string& path) {
    std::wstring full = win::FullPath(win::WithoutLongPrefix(win::Widen(path)));
    while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

// The long form of a full path, whatever its length, so that every path below it may be as long as it is.
std::wstring LongRoot(const std::wstring& full) {
    std::wstring root = win::LongForm(full);
    if (root.rfind(L"\\\\?\\", 0) == 0) return root;
    return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

bool CollectFiles(const std::wstring& path, std::vector<std::string>& files) {
    std::vector<Entry> entries;
    if (!ListFolder(path, entries)) return false;
    for (const Entry& entry : entries) {
        const std::wstring inside = path + L"\\" + entry.name;
        if (!IsRealFolder(entry.attributes)) {
            files.push_back(win::Narrow(win::WithoutLongPrefix(inside)));
        } else if (!CollectFiles(inside, files)) {
            return false;
        }
    }
    return true;
}

bool RemoveEntry(const std::wstring& path, DWORD attributes);

// Removes what the folder holds, then the folder; goes on past what it cannot list or remove.
bool RemoveFolder(const std::wstring& path, DWORD attributes) {
    std::vector<Entry> entries;
    ListFolder(path, entries);
    bool all = true;
    for (const Entry& entry : entries) all = RemoveEntry(path + L"\\" + entry.name, entry.attributes) && all;
    AllowRemoval(path, attributes);
    return (RemoveDirectoryW(path.c_str()) || Gone()) && all;
}

bool RemoveEntry(const std::wstring& path, DWORD attributes) {
    if (IsRealFolder(attributes)) return RemoveFolder(path, attributes);
    AllowRemoval(path, attributes);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) || Gone();
    return DeleteFileW(path.c_str()) || Gone();
}

}  // namespace

bool RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring full = FullPathOf(path);
    // "C:" or "\\server\share": a root, never removed whole.
    const bool share = full.rfind(L"\\\\", 0) == 0;
    if (full.size() <= 2 || (share && full.find(L'\\', full.find(L'\\', 2) + 1) == std::wstring::npos))
        return false;
    const std::wstring root = LongRoot(full);
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Gone();
    return RemoveEntry(root, attributes);
}

std::optional<std::vector<std::string>> FilesUnder(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::wstring full = FullPathOf(folder);
    if (full.empty()) return std::nullopt;
    std::vector<std::string> files;
    if (!CollectFiles(LongRoot(full), files)) return std::nullopt;
    return files;
}

}  // namespace platform
