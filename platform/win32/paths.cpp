#include "platform/paths.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "handle.h"
#include "longpath.h"
#include "platform/win32/textconv.h"

namespace platform {

namespace {

using win::FindHandle;

// Our paths are UTF-8; the W-form calls take UTF-16, a long path in its long form.
std::wstring WidePath(const std::string& path) { return win::FileApiPath(path); }

// The folder part of path with its trailing separator; empty for a bare name (the current folder).
std::wstring FolderPrefix(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool AllOf(std::wstring_view text, bool (*accept)(wchar_t)) {
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (!accept(c)) return false;
    return true;
}

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}
bool IsSuffixCharacter(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z'); }

// Whether text begins or ends with part, compared as the file system compares names (without regard to
// letter case).
bool NameStartsWith(std::wstring_view text, std::wstring_view part) {
    return text.size() >= part.size() &&
           CompareStringOrdinal(text.data(), static_cast<int>(part.size()), part.data(),
                                static_cast<int>(part.size()), TRUE) == CSTR_EQUAL;
}
bool NameEndsWith(std::wstring_view text, std::wstring_view part) {
    return text.size() >= part.size() && NameStartsWith(text.substr(text.size() - part.size()), part);
}

// ReplaceFileAtomically writes ".<file>.<suffix>.tmp" beside the file and holds it open without delete
// sharing from the moment it is made until it has been renamed over the file. So a temporary of the file
// that can be deleted is one whose writer died before its rename; a writer at work, in this process or
// another, keeps its own.
constexpr std::size_t kSuffixLength = 8;
constexpr std::wstring_view kTemporaryEnd = L".tmp";

std::wstring TemporarySuffix() {
    // Differs from call to call and, by its start, from process to process; CREATE_NEW catches the rest.
    static std::atomic<unsigned long long> counter{
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32)};
    unsigned long long value = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    std::wstring suffix(kSuffixLength, L'0');
    for (wchar_t& c : suffix) {
        c = L"0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        value /= 36;
    }
    return suffix;
}

// Whether entry (in the file's folder) is a temporary of file's writers that may be removed if nobody
// holds it open: one of ours, or an "ini<hex>.tmp" of GetTempFileNameW, which earlier versions used. Those
// name no file and were closed between their steps, so only one left untouched for a minute counts.
bool IsTemporaryToRemove(const WIN32_FIND_DATAW& entry, const std::wstring& file) {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    const std::wstring_view name = entry.cFileName;
    const std::wstring ours = L"." + file + L".";
    if (NameStartsWith(name, ours) && NameEndsWith(name, kTemporaryEnd)) {
        return name.size() == ours.size() + kSuffixLength + kTemporaryEnd.size() &&
               AllOf(name.substr(ours.size(), kSuffixLength), IsSuffixCharacter);
    }
    if (NameStartsWith(name, L"ini") && NameEndsWith(name, kTemporaryEnd) && name.size() >= 8 &&
        name.size() <= 11 && AllOf(name.substr(3, name.size() - 7), IsHexDigit)) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& time) {
            return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        constexpr unsigned long long kMinute = 60ull * 10'000'000ull;
        return ticks(entry.ftLastWriteTime) + kMinute < ticks(now);
    }
    return false;
}

// Removes what writers of file that died before their rename left in its folder (prefix: the folder with
// its separator, or empty). A temporary still held open by its writer refuses the deletion and stays.
void RemoveAbandonedTemporaries(const std::wstring& prefix, const std::wstring& file) {
    WIN32_FIND_DATAW entry{};
    const HANDLE found =
        FindFirstFileExW((prefix + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    const FindHandle guard(found);
    if (!guard.valid()) return;
    do {
        if (IsTemporaryToRemove(entry, file)) DeleteFileW((prefix + entry.cFileName).c_str());
    } while (FindNextFileW(found, &entry));
}

// Renames the open file to target (a path as CreateFileW takes it), over an existing file when replace.
bool RenameOpenFile(HANDLE file, const std::wstring& target, bool replace) {
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    // The structure holds the first character; the rest and the terminating null follow it.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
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
            // A program started by its long form is named by it; one started by its short form (see
            // StartablePath) still names its folder by the long one, as its settings and values do.
            std::wstring path = win::WithoutLongPrefix(std::wstring(buffer.data(), length));
            const std::string canonical = CanonicalPath(win::Narrow(path));
            if (!canonical.empty()) path = win::Widen(canonical);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            return win::Narrow(std::wstring_view(path).substr(0, slash));
        }
        // Cut short: the name did not fit (no path is longer than the long form allows).
        if (buffer.size() > 32768) return {};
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

std::string CanonicalPath(const std::string& path) {
    if (path.empty()) return {};
    const std::wstring full = win::FullPath(win::WithoutLongPrefix(win::Widen(path)));
    if (full.empty()) return {};
    // The long names exist only for a path that exists: a missing one has no canonical form. A path past
    // MAX_PATH is looked up in its long form.
    const std::wstring lookup = win::LongForm(full);
    if (GetFileAttributesW(lookup.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    DWORD size = GetLongPathNameW(lookup.c_str(), nullptr, 0);
    std::wstring longForm;
    for (int attempt = 0; attempt < 4 && size != 0 && longForm.empty(); ++attempt) {
        std::wstring buffer(size, L'\0');
        const DWORD written = GetLongPathNameW(lookup.c_str(), buffer.data(), size);
        if (written == 0) return {};
        if (written < size) {
            buffer.resize(written);
            longForm = win::WithoutLongPrefix(std::move(buffer));
        } else {
            size = written;
        }
    }
    if (longForm.empty()) return {};
    // "C:\" keeps its separator; any other path loses the one at its end.
    while (longForm.size() > 3 && (longForm.back() == L'\\' || longForm.back() == L'/')) longForm.pop_back();
    return win::Narrow(longForm);
}

bool SamePath(std::string_view a, std::string_view b) {
    const std::wstring wa = win::Widen(a);
    const std::wstring wb = win::Widen(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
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

    // The new content goes to a temporary file of its own beside the file, which this writer holds open
    // until it has taken the file's place (see IsTemporaryToRemove). A writer that dies before that
    // leaves it behind; the next write of the file removes it.
    const std::wstring prefix = FolderPrefix(target);
    const std::wstring name = target.substr(prefix.size());
    RemoveAbandonedTemporaries(prefix, name);

    std::wstring temp;
    win::Handle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        // Its name is longer than the file's: it may need the long form where the file does not.
        temp = win::LongForm(prefix + L"." + name + L"." + TemporarySuffix() + std::wstring(kTemporaryEnd));
        // No delete sharing: nobody else may remove or rename it while it is ours.
        file.Reset(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file.valid()) return false;

    // While it is written the file is marked for deletion, so that a process that dies meanwhile leaves
    // nothing behind; the mark goes once the content is complete and flushed.
    FILE_DISPOSITION_INFO dispose{TRUE};
    const bool marked =
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
    bool ok = win::WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (ok && existed && (oldAttributes & kKept) != 0) {
        // The new file takes over the old one's attributes before it takes its place: a hidden file stays
        // hidden from the first moment.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = oldAttributes & kKept;
        ok = SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic) != 0;
    }
    if (ok && marked) {
        dispose.DeleteFile = FALSE;
        ok = SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
    }
    // A rename over the old file is one step on both NTFS and Wine. ReplaceFileW is only the way out for
    // an old file that refuses the rename (one held open without delete sharing), since it moves the old
    // file away first; it needs the temporary closed.
    bool replaced = ok && RenameOpenFile(file.get(), target, existed);
    DWORD error = GetLastError();
    ok = file.Close() && ok;
    if (ok && !replaced && existed) {
        replaced = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr) != 0;
        error = GetLastError();
    }
    if (!replaced) {
        DeleteFileW(temp.c_str());
        SetLastError(error);
        return false;
    }
    if (existed) {
        const DWORD now = GetFileAttributesW(target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (oldAttributes & kKept)) {
            SetFileAttributesW(target.c_str(), (now & ~kKept) | (oldAttributes & kKept));
        }
    }
    return true;
}

std::string ResolveExistingPath(const std::string& path) { return path; }

bool FolderAcceptsNewFiles(const std::string& folder) {
    if (folder.empty()) return false;
    // A new file of a name of its own, gone again when its handle closes (GetTempFileNameW would take
    // only a folder of less than MAX_PATH characters).
    const std::string separator = folder.back() == '\\' || folder.back() == '/' ? "" : "\\";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring probe =
            WidePath(folder + separator + "vqp" + win::Narrow(TemporarySuffix()) + ".tmp");
        win::Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file.valid()) return file.Close();
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

std::string UserSettingsFolder() {
    wchar_t* path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    std::string folder = SUCCEEDED(found) && path != nullptr ? win::Narrow(path) : std::string();
    CoTaskMemFree(path);
    return folder;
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

std::string StartablePath(const std::string& path) {
    // CreateProcessW takes neither a program nor a current folder past MAX_PATH, the folder with its
    // closing separator; ShellExecuteExW and the shell's links have the same limit.
    constexpr std::size_t kLimit = MAX_PATH - 2;
    const std::wstring wide = win::WithoutLongPrefix(win::Widen(path));
    if (wide.size() <= kLimit) return path;
    const std::wstring lookup = win::LongForm(wide);
    DWORD size = GetShortPathNameW(lookup.c_str(), nullptr, 0);
    for (int attempt = 0; attempt < 4 && size != 0; ++attempt) {
        std::wstring buffer(size, L'\0');
        const DWORD written = GetShortPathNameW(lookup.c_str(), buffer.data(), size);
        if (written == 0) break;
        if (written < size) {
            buffer.resize(written);
            const std::wstring shortForm = win::WithoutLongPrefix(std::move(buffer));
            if (shortForm.size() > kLimit) {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
                return {};
            }
            return win::Narrow(shortForm);
        }
        size = written;
    }
    return {};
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
