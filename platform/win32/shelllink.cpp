// Shortcuts as .lnk files through IShellLinkW. The folder is taken relative to the Start menu's Programs
// folder (the user's when private, the common one otherwise) and must exist.
//
// "..\..\<name>" is meant as the desktop folder. Where the Start menu no longer lies two levels below the
// user's profile, that path does not exist; a <name> equal to the desktop folder's own name then means the
// desktop folder itself.
#include "platform/shelllink.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <vector>

#include "platform/paths.h"
#include "platform/win32/textconv.h"

namespace platform {

namespace {

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::wstring folder = SUCCEEDED(found) && path != nullptr ? path : L"";
    ::CoTaskMemFree(path);
    return folder;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> Split(const std::wstring& path) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// base + relative with "." and ".." worked out; empty when ".." climbs past the drive.
std::wstring Combine(const std::wstring& base, const std::wstring& relative) {
    std::vector<std::wstring> parts = Split(base);
    if (parts.empty()) return {};
    for (const std::wstring& p : Split(relative)) {
        if (p == L".") continue;
        if (p == L"..") {
            if (parts.size() <= 1) return {};
            parts.pop_back();
        } else {
            parts.push_back(p);
        }
    }
    std::wstring out = base.rfind(L"\\\\", 0) == 0 ? L"\\\\" : L"";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += L'\\';
        out += parts[i];
    }
    if (parts.size() == 1) out += L'\\';  // "C:" alone would name the current folder of the drive
    return out;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ResolveFolder(const std::wstring& folder, bool isPrivate) {
    std::wstring programs = KnownFolder(isPrivate ? FOLDERID_Programs : FOLDERID_CommonPrograms);
    if (programs.empty()) return {};
    std::wstring path = Combine(programs, folder);
    if (!path.empty() && IsFolder(path)) return path;
    std::vector<std::wstring> parts = Split(folder);
    if (parts.size() == 3 && parts[0] == L".." && parts[1] == L"..") {
        std::wstring desktop = KnownFolder(isPrivate ? FOLDERID_Desktop : FOLDERID_PublicDesktop);
        std::vector<std::wstring> desktopParts = Split(desktop);
        if (!desktopParts.empty() && SameName(desktopParts.back(), parts[2]) && IsFolder(desktop))
            return desktop;
    }
    return {};
}

bool PlainName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

std::int32_t fCreateShellLink(const std::string& folder, const std::string& linkName,
                              const std::string& targetPath, const std::string& arguments, bool isPrivate,
                              const std::string& parent) {
    if (!SameName(win::Widen(parent), L"$(Programs)")) return 0;
    std::wstring name = win::Widen(linkName);
    // A link holds no target past MAX_PATH: a program in a longer folder is named by its short form.
    std::wstring target = win::Widen(StartablePath(targetPath));
    if (!PlainName(name) || target.empty()) return 0;
    std::wstring where = ResolveFolder(win::Widen(folder), isPrivate);
    if (where.empty()) return 0;

    HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::int32_t made = 0;
    {
        Released<IShellLinkW> link;
        Released<IPersistFile> file;
        if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&link.p)))) {
            std::wstring workDir = target.substr(
                0, target.find_last_of(L"\\/") == std::wstring::npos ? 0 : target.find_last_of(L"\\/"));
            link.p->SetPath(target.c_str());
            link.p->SetArguments(win::Widen(arguments).c_str());
            if (!workDir.empty()) link.p->SetWorkingDirectory(workDir.c_str());
            link.p->SetIconLocation(target.c_str(), 0);
            if (SUCCEEDED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) {
                std::wstring lnk = where + L"\\" + name + L".lnk";
                if (SUCCEEDED(file.p->Save(lnk.c_str(), TRUE))) made = 1;
            }
        }
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    return made;
}

}  // namespace platform
