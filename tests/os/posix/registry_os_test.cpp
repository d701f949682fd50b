// The Run key on Linux: XDG autostart entries that start the program and keep the value's data.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <thread>

#include "RunValue.h"
#include "platform/registry.h"
#include "support.h"

using namespace ostest;
using platform::RootKey;
using velquist::DeleteRegValue;
using velquist::kRunKey;
using velquist::SetRegValue;

namespace {

// Gives up for good, for this process, the capabilities by which root passes file permissions (access()
// would take them back from the permitted set for a real root). True when none is left.
bool DropPermissionOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const unsigned bit = ~(1U << (cap % 32));
        data[cap / 32].effective &= bit;
        data[cap / 32].permitted &= bit;
        data[cap / 32].inheritable &= bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The Run key spelt in lower case, as an earlier tray menu wrote it.
constexpr const char* kRunKeyMenu = "software\\microsoft\\windows\\currentversion\\run";

// A launcher of our own, written from the desktop-entry rules: the Exec key of [Desktop Entry], string
// escapes undone, then split into arguments by the quoting rules.
std::vector<std::string> ExecArguments(const std::string& content) {
    std::istringstream lines(content);
    std::string line, exec;
    bool group = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[')
            group = line == "[Desktop Entry]";
        else if (group && line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
    }
    std::string unescaped;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            char n = exec[++i];
            unescaped += n == 's'    ? ' '
                         : n == 'n'  ? '\n'
                         : n == 't'  ? '\t'
                         : n == 'r'  ? '\r'
                         : n == '\\' ? '\\'
                                     : n;
            if (std::string("sntr\\").find(n) == std::string::npos)
                unescaped.insert(unescaped.size() - 1, "\\");
        } else {
            unescaped += exec[i];
        }
    }
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < unescaped.size()) {
        if (unescaped[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (unescaped[i] == '"') {
            for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
                if (unescaped[i] == '\\') ++i;
                arg += unescaped[i];
            }
            ++i;
        } else {
            for (; i < unescaped.size() && unescaped[i] != ' '; ++i) arg += unescaped[i];
        }
        std::string plain;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            plain += arg[k];
            if (arg[k] == '%') ++k;  // "%%" is a literal percent sign; we expect no field codes
        }
        args.push_back(plain);
    }
    return args;
}

// Starts the entry's command as a session would and returns what the program recorded: the file it runs
// from, then its arguments.
std::vector<std::string> Launch(const fs::path& entry, const fs::path& record) {
    std::vector<std::string> argv = ExecArguments(ReadAll(entry));
    if (argv.empty()) return {};
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    auto child = ChildProcess::Start(U8(argv[0]), args, {{"VQ_RECORD_FILE", Str(record)}});
    if (!child) return {"<not started: " + argv[0] + ">"};
    auto exit = child->Wait(10000);
    if (!exit || exit->signaled || exit->code != 0) return {"<failed>"};
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RunKeyLinux : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"home", "config", "xdg", "data"}) fs::create_directories(temp_.path() / d);
        SetEnv("HOME", Str(temp_.path() / "home"));
        SetEnv("XDG_CONFIG_HOME", Str(temp_.path() / "config"));
        SetEnv("XDG_CONFIG_DIRS", Str(temp_.path() / "xdg") + ":/etc/xdg");
        SetEnv("XDG_DATA_HOME", Str(temp_.path() / "data"));
        // A program folder with blanks, Chinese characters and characters that shells and launchers treat
        // specially.
        folder_ = temp_.path() / U8("Program Files/奥林达 客户端 $HOME %f `x` 'q' \\b");
        CopyHelper(folder_ / "Velquist");
    }
    fs::path MachineEntry(const std::string& name = "Velquist") const {
        return temp_.path() / "xdg/autostart" / (name + ".desktop");
    }
    std::optional<std::string> ReadBack(RootKey root, const std::string& name = "Velquist") const {
        auto key = platform::RegistryKey::Open(root, kRunKey);
        return key ? key->GetString(name) : std::nullopt;
    }

    TempFolder temp_;
    fs::path folder_;
};

TEST_F(RunKeyLinux, OnlyTheRunKeyExists) {
    EXPECT_TRUE(platform::RegistryKey::Open(RootKey::LocalMachine, kRunKey));
    EXPECT_TRUE(platform::RegistryKey::Open(RootKey::LocalMachine, kRunKeyMenu));
    EXPECT_TRUE(platform::RegistryKey::Open(RootKey::CurrentUser,
                                            "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN"));
    for (const char* other : {"SOFTWARE\\Microsoft\\Windows\\currentversion\\RunOnce", "SOFTWARE\\Microsoft",
                              "", "SOFTWARE/Microsoft/Windows/currentversion/run"})
        EXPECT_FALSE(platform::RegistryKey::Open(RootKey::LocalMachine, other)) << other;
    EXPECT_FALSE(platform::RegistryKey::Open(RootKey::ClassesRoot, kRunKey));
}

TEST_F(RunKeyLinux, BothDataFormsReadBackExactlyAndStartTheProgram) {
    const std::string program = Str(folder_ / "Velquist");
    struct Case {
        const char* what;
        RootKey root;
        const char* key;
        std::string data;
        fs::path entry;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"first-run form", RootKey::LocalMachine, kRunKey, program, MachineEntry(), {}},
        // The quoted path ends in a blank; the switch follows after the closing quote.
        {"menu form",
         RootKey::LocalMachine,
         kRunKeyMenu,
         "\"" + program + " \" /start",
         MachineEntry(),
         {"/start"}},
        {"the user's key",
         RootKey::CurrentUser,
         kRunKey,
         program,
         temp_.path() / "config/autostart/Velquist.desktop",
         {}},
        // Written for Windows: the ".exe" name still finds the program.
        {"Windows file name",
         RootKey::LocalMachine,
         kRunKey,
         Str(folder_ / "Velquist.exe"),
         MachineEntry(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRegValue(c.root, c.key, "Velquist", c.data, velquist::kRegSz);
        EXPECT_EQ(ReadBack(c.root), c.data);
        ASSERT_TRUE(fs::is_regular_file(c.entry));
        std::vector<std::string> expected{program};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Launch(c.entry, temp_.path() / "record.txt"), expected);
    }
    // One value, one entry: the menu form replaced the first-run form.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path() / "xdg/autostart"), fs::directory_iterator()),
              1);
}

TEST_F(RunKeyLinux, EntryStartsThroughTheDesktopsOwnLauncher) {
    // GLib's launcher, where installed. (It checks the program before it undoes "%%", so this folder holds
    // no percent sign.)
    if (!fs::exists("/usr/bin/gio"))
        FAIL() << "gio is missing: install libglib2.0-bin (scripts/install-deps does)";
    fs::path folder = temp_.path() / U8("Program Files/奥林达 客户端 $HOME `x` 'q' \\b");
    CopyHelper(folder / "Velquist");
    SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", "\"" + Str(folder / "Velquist") + " \" /start",
                velquist::kRegSz);
    fs::path record = temp_.path() / "record.txt";
    auto gio = ChildProcess::Start("/usr/bin/gio", {"launch", Str(MachineEntry())},
                                   {{"VQ_RECORD_FILE", Str(record)}});
    ASSERT_TRUE(gio);
    auto exit = gio->Wait(10000);
    ASSERT_TRUE(exit);
    ASSERT_EQ(exit->code, 0);
    // gio does not wait for the program it started; the program's record appears in one step.
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string recorded = ReadAll(record);
    EXPECT_EQ(recorded, Str(folder / "Velquist") + "\n/start\n");
}

TEST_F(RunKeyLinux, AnyTextReadsBackAsWritten) {
    for (std::string data : {std::string("  blanks at both ends  "), std::string("tab\there\nnew line\r"),
                             std::string("back\\slash \\s \\\\ $HOME `id` %u 'single' \"double\""),
                             std::string("中文 ümlaut"), std::string("")}) {
        SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", data, velquist::kRegSz);
        EXPECT_EQ(ReadBack(RootKey::LocalMachine), data);
    }
}

TEST_F(RunKeyLinux, NumbersAndOtherTypes) {
    // Type 3 (and any type but 1 and 4) writes nothing.
    for (std::int32_t type : {0, 2, 3, 7, -1}) {
        SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", std::string("x"), type);
        EXPECT_FALSE(fs::exists(MachineEntry())) << type;
    }
    // A number is kept, starts nothing and is no text.
    SetRegValue(RootKey::LocalMachine, kRunKey, "Count", std::int32_t{-42}, velquist::kRegDword);
    std::string content = ReadAll(MachineEntry("Count"));
    EXPECT_NE(content.find("X-Velquist-RegDword=-42\n"), std::string::npos);
    EXPECT_NE(content.find("Hidden=true\n"), std::string::npos);
    EXPECT_EQ(content.find("Exec="), std::string::npos);
    EXPECT_EQ(ReadBack(RootKey::LocalMachine, "Count"), std::nullopt);
    SetRegValue(RootKey::LocalMachine, kRunKey, "Text", std::string(" 17 "), velquist::kRegDword);
    EXPECT_NE(ReadAll(MachineEntry("Text")).find("X-Velquist-RegDword=17\n"), std::string::npos);
    SetRegValue(RootKey::LocalMachine, kRunKey, "Bad", std::string("abc"), velquist::kRegDword);
    EXPECT_FALSE(fs::exists(MachineEntry("Bad")));
}

TEST_F(RunKeyLinux, DeleteRemovesOnlyThatValue) {
    SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", std::string("/bin/true"), velquist::kRegSz);
    SetRegValue(RootKey::LocalMachine, kRunKey, "Other", std::string("/bin/false"), velquist::kRegSz);
    DeleteRegValue(RootKey::LocalMachine, kRunKey, "Missing");
    EXPECT_TRUE(fs::exists(MachineEntry()));
    EXPECT_TRUE(fs::exists(MachineEntry("Other")));
    // Value names ignore letter case.
    DeleteRegValue(RootKey::LocalMachine, kRunKeyMenu, "VELQUIST");
    EXPECT_FALSE(fs::exists(MachineEntry()));
    EXPECT_EQ(ReadBack(RootKey::LocalMachine, "other"), "/bin/false");
    // Names that would leave the folder are refused.
    SetRegValue(RootKey::LocalMachine, kRunKey, "../escape", std::string("/bin/true"), velquist::kRegSz);
    EXPECT_FALSE(fs::exists(temp_.path() / "xdg/escape.desktop"));
}

TEST_F(RunKeyLinux, MissingConfigurationFolderIsAKeyThatCannotBeOpened) {
    SetEnv("XDG_CONFIG_DIRS", Str(temp_.path() / "missing"));
    EXPECT_FALSE(platform::RegistryKey::Open(RootKey::LocalMachine, kRunKey));
    SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", std::string("/bin/true"), velquist::kRegSz);
    DeleteRegValue(RootKey::LocalMachine, kRunKey, "Velquist");
    EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
    // Unset, the machine-wide folder is /etc/xdg; the user's is ~/.config.
    SetEnv("XDG_CONFIG_HOME", "");
    fs::create_directories(temp_.path() / "home/.config");
    SetRegValue(RootKey::CurrentUser, kRunKey, "Velquist", std::string("/bin/true"), velquist::kRegSz);
    EXPECT_TRUE(fs::exists(temp_.path() / "home/.config/autostart/Velquist.desktop"));
}

TEST_F(RunKeyLinux, FolderWithoutWriteAccessCannotBeOpened) {
    fs::create_directories(temp_.path() / "xdg/autostart");
    fs::permissions(temp_.path() / "xdg/autostart", fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes by file permissions: the key is opened in a child that has given that power up, as
    // every other user is.
    EXPECT_EXIT(
        {
            if (!DropPermissionOverrides()) std::_Exit(2);
            std::_Exit(platform::RegistryKey::Open(RootKey::LocalMachine, kRunKey) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The client's autostart switch: machine-wide first, per user where the machine-wide folder refuses, and
// switched off wherever it is. "Refuses" is a missing configuration folder here, which holds for root too.
TEST_F(RunKeyLinux, AutostartFallsBackToTheUserAndIsRemovedWhereverItIs) {
    const fs::path userEntry = temp_.path() / "config/autostart/Velquist.desktop";
    const std::string command = "\"" + Str(folder_ / "Velquist") + " \" /start";
    struct Case {
        const char* why;
        bool machineWritable;
        bool userWritable;
        bool written;
        bool inMachine;
        bool inUser;
    };
    for (const Case& c :
         {Case{"machine-wide where it may", true, true, true, true, false},
          Case{"per user where the machine-wide folder refuses", false, true, true, false, true},
          Case{"nowhere: reported as not written", false, false, false, false, false}}) {
        SCOPED_TRACE(c.why);
        SetEnv("XDG_CONFIG_DIRS", Str(temp_.path() / (c.machineWritable ? "xdg" : "missing/xdg")));
        SetEnv("XDG_CONFIG_HOME", Str(temp_.path() / (c.userWritable ? "config" : "missing/config")));
        EXPECT_EQ(velquist::SetAutostartValue(kRunKeyMenu, command), c.written);
        EXPECT_EQ(fs::exists(MachineEntry()), c.inMachine);
        EXPECT_EQ(fs::exists(userEntry), c.inUser);
        if (c.inUser) {
            EXPECT_EQ(ReadBack(RootKey::CurrentUser), command);
        }
        EXPECT_TRUE(velquist::DeleteAutostartValue(kRunKeyMenu));
        EXPECT_FALSE(fs::exists(MachineEntry()));
        EXPECT_FALSE(fs::exists(userEntry));
    }
    // A per-user entry left from a start without the right goes when the machine-wide one can be written:
    // two entries would start two clients.
    SetEnv("XDG_CONFIG_DIRS", Str(temp_.path() / "xdg"));
    SetEnv("XDG_CONFIG_HOME", Str(temp_.path() / "config"));
    SetRegValue(RootKey::CurrentUser, kRunKey, "Velquist", command, velquist::kRegSz);
    ASSERT_TRUE(fs::exists(userEntry));
    EXPECT_TRUE(velquist::SetAutostartValue(kRunKey, command));
    EXPECT_TRUE(fs::exists(MachineEntry()));
    EXPECT_FALSE(fs::exists(userEntry));
    // Switching off takes both when both are there.
    SetRegValue(RootKey::CurrentUser, kRunKey, "Velquist", command, velquist::kRegSz);
    EXPECT_TRUE(velquist::DeleteAutostartValue(kRunKeyMenu));
    EXPECT_FALSE(fs::exists(MachineEntry()));
    EXPECT_FALSE(fs::exists(userEntry));
}

// An entry that already says what it should is not written again (its file stays the same file).
TEST_F(RunKeyLinux, UnchangedEntryIsNotRewritten) {
    SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", Str(folder_ / "Velquist"), velquist::kRegSz);
    struct stat before {};
    ASSERT_EQ(::stat(MachineEntry().c_str(), &before), 0);
    SetRegValue(RootKey::LocalMachine, kRunKey, "Velquist", Str(folder_ / "Velquist"), velquist::kRegSz);
    struct stat after {};
    ASSERT_EQ(::stat(MachineEntry().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace