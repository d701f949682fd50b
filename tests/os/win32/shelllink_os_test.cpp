// Shortcuts on Windows: .lnk files read back through IShellLink. The user's Programs and Desktop folders
// are pointed at temporary folders for the test and put back afterwards.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include "Shortcuts.h"
#include "platform/shelllink.h"
#include "support.h"

using namespace ostest;

namespace {

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

struct LinkInfo {
    std::wstring path, arguments;
};

std::optional<LinkInfo> ReadLink(const fs::path& lnk) {
    std::optional<LinkInfo> info;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return info;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(lnk.wstring().c_str(), STGM_READ))) {
            wchar_t path[MAX_PATH] = {}, arguments[1024] = {};
            link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
            link->GetArguments(arguments, 1024);
            info = LinkInfo{path, arguments};
        }
        file->Release();
    }
    link->Release();
    return info;
}

class ShortcutsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key_, nullptr),
                  ERROR_SUCCESS);
        for (const wchar_t* name : {L"Programs", L"Desktop"}) {
            wchar_t buffer[1024] = {};
            DWORD size = sizeof buffer, type = 0;
            if (::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                ERROR_SUCCESS)
                saved_.push_back({name, type, std::wstring(buffer)});
            else
                saved_.push_back({name, 0, {}});
        }
        target_ = temp_.path() / U8("奥林达 Program") / "velquist.exe";
        CopyHelper(target_);
    }
    void TearDown() override {
        for (const Saved& s : saved_) {
            if (s.type)
                ::RegSetValueExW(key_, s.name, 0, s.type, reinterpret_cast<const BYTE*>(s.value.c_str()),
                                 static_cast<DWORD>((s.value.size() + 1) * sizeof(wchar_t)));
            else
                ::RegDeleteValueW(key_, s.name);
        }
        ::RegCloseKey(key_);
        ::CoUninitialize();
    }
    void Point(const wchar_t* name, const fs::path& folder) {
        std::wstring value = folder.wstring();
        ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Lays out profile/<start menu>/Programs and profile/Desktop as the folder names give them.
    void Layout(const fs::path& programs, const fs::path& desktop) {
        fs::create_directories(programs);
        fs::create_directories(desktop);
        Point(L"Programs", programs);
        Point(L"Desktop", desktop);
    }
    void ExpectLink(const fs::path& lnk) {
        SCOPED_TRACE(Str(lnk));
        ASSERT_TRUE(fs::exists(lnk));
        auto info = ReadLink(lnk);
        ASSERT_TRUE(info);
        EXPECT_TRUE(fs::equivalent(fs::path(info->path), target_));
        EXPECT_EQ(info->arguments, L"");
    }

    struct Saved {
        const wchar_t* name;
        DWORD type;
        std::wstring value;
    };
    TempFolder temp_;
    HKEY key_ = nullptr;
    std::vector<Saved> saved_;
    fs::path target_;
};

TEST_F(ShortcutsWindows, DesktopAndStartMenuAsTheClientAsksForThem) {
    // The old layout: the desktop two levels above Programs.
    fs::path profile = temp_.path() / "profile";
    Layout(profile / U8("「开始」菜单") / U8("程序"), profile / U8("桌面"));
    velquist::CreateShortcut(velquist::ShortcutPlace::Desktop, "Orrinda", Str(target_));
    velquist::CreateShortcut(velquist::ShortcutPlace::StartMenu, "Orrinda", Str(target_));
    ExpectLink(profile / U8("桌面") / "Orrinda.lnk");
    ExpectLink(profile / U8("「开始」菜单") / "Orrinda.lnk");
    EXPECT_FALSE(fs::exists(profile / "Desktop"));
}

TEST_F(ShortcutsWindows, DesktopFallsBackToItsEnglishName) {
    // Today's layout: the Start menu lies deeper, the desktop folder is called Desktop.
    fs::path profile = temp_.path() / "profile";
    fs::path programs = profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
    Layout(programs, profile / "Desktop");
    EXPECT_EQ(
        platform::fCreateShellLink("..\\\\..\\\\桌面", "Orrinda", Str(target_), "", true, "$(Programs)"), 0);
    velquist::CreateShortcut(velquist::ShortcutPlace::Desktop, "Orrinda", Str(target_));
    ExpectLink(profile / "Desktop/Orrinda.lnk");
    velquist::CreateShortcut(velquist::ShortcutPlace::Programs, "Orrinda", Str(target_));
    ExpectLink(programs / "Orrinda.lnk");
}

TEST_F(ShortcutsWindows, MissingFolderMakesNothing) {
    fs::path profile = temp_.path() / "profile";
    Layout(profile / "Start Menu/Programs", profile / "Elsewhere");
    EXPECT_EQ(platform::fCreateShellLink("NoSuchFolder", "Orrinda", Str(target_), "", true, "$(Programs)"),
              0);
    EXPECT_EQ(
        platform::fCreateShellLink("..\\\\..\\\\Desktop", "Orrinda", Str(target_), "", true, "$(Programs)"),
        0);
    EXPECT_EQ(platform::fCreateShellLink("启动", "Orrinda", Str(target_), "", true, "$(Programs)"), 0);
    EXPECT_EQ(platform::fCreateShellLink(".", "a\\b", Str(target_), "", true, "$(Programs)"), 0);
    EXPECT_TRUE(fs::is_empty(profile / "Start Menu/Programs"));
    EXPECT_NE(platform::fCreateShellLink(".", "Orrinda", Str(target_), "", true, "$(Programs)"), 0);
}

}  // namespace
