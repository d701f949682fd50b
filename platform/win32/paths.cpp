#include "platform/paths.h"

#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

#include <string>
#include <vector>

#include "handle.h"
#include "platform/win32/textconv.h"

namespace platform {

namespace {

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Our paths are UTF-8; the W-form calls take UTF-16.
std::wstring WidePath(const std::string& path) { return win::Widen(path); }

std::wstring ParentFolder(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash + 1);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

char PathSeparator() { return '\\'; }

std::string_view ExeSuffix() { return ".exe"; }

std::string ExecutableFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            return win::Narrow(std::wstring_view(path).substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    // A directory search for this one name: wildcards would make it a search for other files.
    if (path.empty() || path.find_first_of("*?") != std::string::npos) return false;
    WIN32_FIND_DATAW data{};
    const HANDLE found = FindFirstFileW(WidePath(path).c_str(), &data);
    const FindHandle guard(found);
    if (!guard.valid()) return false;
    constexpr DWORD kAbsent = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    return (data.dwFileAttributes & kAbsent) == 0;
}

bool PathExists(const std::string& path) {
    return !path.empty() && GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0; }

std::optional<std::string> ReadFileBytes(const std::string& path) {
    win::Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    return bytes;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::wstring target = WidePath(path);
    const DWORD oldAttributes = GetFileAttributesW(target.c_str());
    const bool existed = oldAttributes != INVALID_FILE_ATTRIBUTES;
    // A folder is no file to replace, and a read-only file refuses writing as the profile call finds it.
    if (existed && (oldAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return false;

    wchar_t tempName[MAX_PATH + 1] = {};
    if (GetTempFileNameW(ParentFolder(target).c_str(), L"ini", 0, tempName) == 0) return false;
    const std::wstring temp = tempName;

    bool ok = false;
    {
        win::Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, TRUNCATE_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        // While it is written the file is marked for deletion, so that a process that dies meanwhile
        // leaves nothing behind; the mark goes once the content is complete and flushed.
        FILE_DISPOSITION_INFO dispose{TRUE};
        const bool marked = file.valid() && SetFileInformationByHandle(file.get(), FileDispositionInfo,
                                                                       &dispose, sizeof dispose) != 0;
        ok = file.valid() && WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
        if (ok && marked) {
            dispose.DeleteFile = FALSE;
            ok = SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
        }
        ok = file.Close() && ok;
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (ok && existed && (oldAttributes & kKept) != 0) {
        // The new file takes over the old one's attributes before it takes its place: a hidden file stays
        // hidden from the first moment.
        ok = SetFileAttributesW(temp.c_str(), oldAttributes & kKept) != 0;
    }
    if (ok) {
        // A rename over the old file is one step on both NTFS and Wine; ReplaceFileW is only the way out
        // for an old file that refuses the rename (one held open without delete sharing), since it moves
        // the old file away first.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (existed ? MOVEFILE_REPLACE_EXISTING : 0);
        ok = MoveFileExW(temp.c_str(), target.c_str(), flags) != 0;
        if (!ok && existed) {
            ok = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr) != 0;
        }
    }
    if (ok && existed) {
        const DWORD now = GetFileAttributesW(target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (oldAttributes & kKept)) {
            SetFileAttributesW(target.c_str(), (now & ~kKept) | (oldAttributes & kKept));
        }
    }
    if (!ok) {
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        SetLastError(error);
    }
    return ok;
}

std::string ResolveExistingPath(const std::string& path) { return path; }

bool FolderAcceptsNewFiles(const std::string& folder) {
    wchar_t probe[MAX_PATH + 1] = {};
    if (GetTempFileNameW(WidePath(folder).c_str(), L"vqp", 0, probe) == 0) return false;
    DeleteFileW(probe);
    return true;
}

std::string UserSettingsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return win::Narrow(path);
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = path.substr(0, slash);
        if (parent.back() != ':' && !MakeFolders(parent)) return false;
    }
    return CreateDirectoryW(wide.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string LastErrorText() {
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? win::Narrow(std::wstring_view(text, length)) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

std::string Utf8ToAnsi(std::string_view utf8) { return win::ToAnsi(utf8); }

std::string AnsiToUtf8(std::string_view ansi) { return win::FromAnsi(ansi); }

}  // namespace platform
