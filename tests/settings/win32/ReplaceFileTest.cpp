#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"
#include "platform/win32/textconv.h"

namespace {

// Dates the file's last write back to the year 2000.
bool MakeOld(const std::string& path) {
    const HANDLE file = CreateFileW(platform::win::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    SYSTEMTIME then{2000, 1, 6, 1, 0, 0, 0, 0};
    FILETIME time{};
    const bool ok = SystemTimeToFileTime(&then, &time) && SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok;
}

// Holds a file open as a writer at work holds its temporary: without delete sharing.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : handle_(CreateFileW(platform::win::Widen(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    ~HeldOpen() {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// What a writer killed between making its temporary file and the rename left behind goes at the next
// write of the same file, and so do the "ini<hex>.tmp" names GetTempFileName gave earlier versions once
// they are a minute old. A temporary its writer still holds open (in another process or another thread)
// stays, and so does everything that is not a temporary of this file.
TEST(Win32ReplaceFile, AbandonedTemporariesGoAtTheNextWrite) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\r\n");
    const std::vector<std::string> gone{".config.ini.k3j4h5g6.tmp", ".CONFIG.INI.k3j4h5g7.TMP", "ini1A2B.tmp",
                                        "inif.TMP"};
    const std::vector<std::string> kept{".config.ini.abcdefgh.tmp",
                                        "ini1A2E.tmp",
                                        ".other.ini.k3j4h5g6.tmp",
                                        ".config.ini.k3j4h5g6",
                                        ".config.ini.k3j4h5g.tmp",
                                        "ini1A2C.tmp",
                                        "ini12345.tmp",
                                        "inifoo.tmp",
                                        "ini1A2D.tmp.txt"};
    for (const auto& name : gone) WriteRawFile(folder.File(name), "left");
    for (const auto& name : kept) WriteRawFile(folder.File(name), "left");
    for (const char* old :
         {"ini1A2B.tmp", "inif.TMP", "ini1A2E.tmp", "ini12345.tmp", "inifoo.tmp", "ini1A2D.tmp.txt"})
        ASSERT_TRUE(MakeOld(folder.File(old))) << old;
    {
        const HeldOpen writing(folder.File(".config.ini.abcdefgh.tmp"));
        const HeldOpen oldWriting(folder.File("ini1A2E.tmp"));
        ASSERT_TRUE(writing.valid() && oldWriting.valid());
        velquist::WriteIni("CONFIG", "Startup", "1", file);
    }
    EXPECT_EQ(velquist::ReadIni("CONFIG", "Startup", file), "1");
    for (const auto& name : gone) EXPECT_FALSE(platform::PathExists(folder.File(name))) << name;
    for (const auto& name : kept) EXPECT_TRUE(platform::PathExists(folder.File(name))) << name;
    EXPECT_EQ(folder.EntryCount(), static_cast<int>(kept.size()) + 1);
}

// A bare file name is a file in the current folder, for the temporary file and its rename too.
TEST(Win32ReplaceFile, BareNameIsWrittenInTheCurrentFolder) {
    TempFolder folder;
    wchar_t saved[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().wstring().c_str()));
    velquist::WriteIni("CONFIG", "Startup", "1", "config.ini");
    velquist::WriteIni("CONFIG", "CloseType", "2", "config.ini");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(platform::ReadFileBytes(folder.File("config.ini")), "[CONFIG]\r\nStartup=1\r\nCloseType=2\r\n");
    EXPECT_EQ(folder.EntryCount(), 1);
}

}  // namespace
