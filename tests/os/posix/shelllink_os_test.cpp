// Shortcuts on Linux: executable desktop entries in a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "Shortcuts.h"
#include "platform/shelllink.h"
#include "support.h"

using namespace ostest;

namespace {

// Each test gets a home in a temporary folder with .local/share and .config. XDG_DATA_HOME and
// XDG_CONFIG_HOME are unset so the defaults under that home apply. The shared XDG folders point at
// paths that are never created. The target is a helper copy whose path holds Chinese characters.
class ShortcutsLinux : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = temp_.path() / "home";
        fs::create_directories(home_ / ".local/share");
        fs::create_directories(home_ / ".config");
        SetEnv("HOME", Str(home_));
        UnsetEnv("XDG_DATA_HOME");
        UnsetEnv("XDG_CONFIG_HOME");
        SetEnv("XDG_DATA_DIRS", Str(temp_.path() / "shared"));
        SetEnv("XDG_CONFIG_DIRS", Str(temp_.path() / "xdg"));
        target_ = Str(temp_.path() / U8("奥林达 Program/velquist"));
        CopyHelper(U8(target_));
    }
    // The integer is cast to ShortcutPlace. The tests below show 1 as the desktop, 2 as the user's
    // autostart folder, and 3 and 4 as the applications folder under the data home.
    void Make(std::int32_t kind) {
        velquist::CreateShortcut(static_cast<velquist::ShortcutPlace>(kind), "Orrinda", target_);
    }
    // This counts the entries of a folder. A missing folder sets ec and gives 0 instead of
    // throwing, and increment(ec) stops the walk on later errors the same way.
    std::size_t FilesIn(const fs::path& folder) const {
        std::error_code ec;
        std::size_t n = 0;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }

    TempFolder temp_;
    fs::path home_;
    std::string target_;
};

// With only Desktop present, the entry goes there and no 桌面 folder is made. With both present, 桌面
// is chosen and Desktop stays empty.
TEST_F(ShortcutsLinux, DesktopUnderItsChineseNameFirstThenEnglish) {
    fs::create_directories(home_ / "Desktop");
    Make(1);
    EXPECT_TRUE(fs::exists(home_ / "Desktop/Orrinda.desktop"));
    EXPECT_FALSE(fs::exists(home_ / U8("桌面")));

    fs::remove_all(home_ / "Desktop");
    fs::create_directories(home_ / U8("桌面"));
    fs::create_directories(home_ / "Desktop");
    Make(1);
    EXPECT_TRUE(fs::exists(home_ / U8("桌面/Orrinda.desktop")));
    EXPECT_EQ(FilesIn(home_ / "Desktop"), 0u);
}

TEST_F(ShortcutsLinux, EntryStartsTheTargetAndIsExecutable) {
    fs::create_directories(home_ / "Desktop");
    Make(1);
    fs::path entry = home_ / "Desktop/Orrinda.desktop";
    std::string content = ReadAll(entry);
    // Each key line must end in a newline exactly, so the search also rules out trailing text on
    // that line.
    EXPECT_NE(content.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(content.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(content.find("Name=Orrinda\n"), std::string::npos);
    // The target quoted as one argument, nothing after it.
    EXPECT_NE(content.find("Exec=\"" + target_ + "\"\n"), std::string::npos) << content;
    struct stat st {};
    ASSERT_EQ(::stat(Str(entry).c_str(), &st), 0);
    // The owner's execute bit must be set on the entry file.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(ShortcutsLinux, MenuAndStartupFolders) {
    Make(4);
    EXPECT_TRUE(fs::exists(home_ / ".local/share/applications/Orrinda.desktop"));
    Make(2);
    EXPECT_TRUE(fs::exists(home_ / ".config/autostart/Orrinda.desktop"));
    // Once XDG_DATA_HOME is set, it replaces ~/.local/share for the applications folder, so that
    // folder is created first.
    SetEnv("XDG_DATA_HOME", Str(temp_.path() / "data"));
    fs::create_directories(temp_.path() / "data");
    Make(3);
    EXPECT_TRUE(fs::exists(temp_.path() / "data/applications/Orrinda.desktop"));
}

TEST_F(ShortcutsLinux, MissingFolderMakesNothing) {
    // fCreateShellLink returns 0 when it makes nothing; the last call shows a nonzero result once
    // a valid place exists.
    const std::string parent = "$(Programs)";
    // Neither desktop folder: both calls return 0 and nothing is made anywhere.
    EXPECT_EQ(platform::fCreateShellLink("..\\\\..\\\\桌面", "Orrinda", target_, "", true, parent), 0);
    EXPECT_EQ(platform::fCreateShellLink("..\\\\..\\\\Desktop", "Orrinda", target_, "", true, parent), 0);
    EXPECT_FALSE(fs::exists(home_ / "Desktop"));
    // The applications folder's parent is missing.
    SetEnv("XDG_DATA_HOME", Str(temp_.path() / "missing"));
    // The data home points at a missing folder; the call must fail without creating it.
    EXPECT_EQ(platform::fCreateShellLink("..", "Orrinda", target_, "", true, parent), 0);
    EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
    // Folders that have no place here, and names that would leave the folder.
    fs::create_directories(home_ / "Desktop");
    // These calls use a third "..", a name containing '/', and the parent "$(AppPath)". Each must
    // return 0 and leave Desktop empty.
    EXPECT_EQ(platform::fCreateShellLink("..\\..\\..\\Desktop", "Orrinda", target_, "", true, parent), 0);
    EXPECT_EQ(platform::fCreateShellLink("..\\..\\Desktop", "../Orrinda", target_, "", true, parent), 0);
    EXPECT_EQ(platform::fCreateShellLink("..\\..\\Desktop", "Orrinda", target_, "", true, "$(AppPath)"), 0);
    EXPECT_EQ(FilesIn(home_ / "Desktop"), 0u);
    // The same folder and name with parent "$(Programs)" succeed once Desktop exists.
    EXPECT_NE(platform::fCreateShellLink("..\\..\\Desktop", "Orrinda", target_, "", true, parent), 0);
}

// The user's own desktop folder (user-dirs.dirs) comes before the literal names, for either name.
TEST_F(ShortcutsLinux, DesktopIsTheUsersOwnDesktopFolderFirst) {
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(home_ / U8("Schreibtisch 桌"));
    // The file lists the desktop with $HOME in it. The entry must go to the folder it names after
    // expansion, even though a literal Desktop folder also exists.
    std::ofstream(home_ / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch 桌\"\n";
    Make(1);
    EXPECT_TRUE(fs::exists(home_ / U8("Schreibtisch 桌/Orrinda.desktop")));
    EXPECT_EQ(FilesIn(home_ / "Desktop"), 0u);
    // A desktop set to the home itself means none: the literal names again.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/\"\n";
    Make(1);
    EXPECT_TRUE(fs::exists(home_ / "Desktop/Orrinda.desktop"));
    EXPECT_FALSE(fs::exists(home_ / "Orrinda.desktop"));
}

// The entry names the icon beside the program, and an entry that is already right is left alone.
TEST_F(ShortcutsLinux, EntryCarriesTheProgramsIconAndIsWrittenOnlyWhenItChanges) {
    fs::create_directories(home_ / "Desktop");
    // The icon file sits beside the target; only its path matters, not its content.
    const fs::path icon = fs::path(U8(target_)).parent_path() / "Velquist.png";
    std::ofstream(icon) << "png";
    Make(1);
    const fs::path entry = home_ / "Desktop/Orrinda.desktop";
    std::string content = ReadAll(entry);
    EXPECT_NE(content.find("\nIcon=" + Str(icon) + "\n"), std::string::npos) << content;
    struct stat before {};
    ASSERT_EQ(::stat(entry.c_str(), &before), 0);
    Make(1);
    struct stat after {};
    ASSERT_EQ(::stat(entry.c_str(), &after), 0);
    // The same inode shows the file was not replaced by the second, identical call.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
