#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(PosixReplaceFile, ExistingFileKeepsItsMode) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    EXPECT_EQ(velquist::ReadIni("CONFIG", "Startup", file), "1");
    EXPECT_EQ(ModeOf(file), 0640u);
}

TEST(PosixReplaceFile, NewFileGetsTheUsualModeForTheMask) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    const mode_t mask = ::umask(022);
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    ::umask(mask);
    EXPECT_EQ(ModeOf(file), 0644u);
}

TEST(PosixReplaceFile, SymbolicLinkStaysALinkToTheWrittenFile) {
    TempFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("config.ini");
    WriteRawFile(real, "[CONFIG]\r\nStartup=0\r\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    velquist::WriteIni("CONFIG", "Startup", "1", link);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(platform::ReadFileBytes(real), "[CONFIG]\r\nStartup=1\r\n");
    EXPECT_EQ(folder.EntryCount(), 2);
}

// A read-only config.ini refuses the write, as the read-only attribute does on Windows, for root too; the
// folder may well allow a new file.
TEST(PosixReplaceFile, ReadOnlyFileIsRefused) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\r\nStartup=0\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    EXPECT_EQ(platform::ReadFileBytes(file), "[CONFIG]\r\nStartup=0\r\n");
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(folder.EntryCount(), 1);
}

// What a writer killed between naming its temporary file and the rename left behind goes at the next
// write; a temporary of a writer that still runs stays.
TEST(PosixReplaceFile, StaleTemporariesGoAtTheNextWrite) {
    TempFolder folder;
    const std::string file = folder.File("config.ini");
    WriteRawFile(file, "[CONFIG]\r\n");
    const std::string running = "." + std::to_string(::getppid()) + ".abcdefgh";
    for (const std::string& name : std::vector<std::string>{
             ".config.ini.999999999.k3j4h5g6", ".config.ini.Ab12Cd", "config.ini.tmp999999999",
             ".config.ini" + running, ".other.ini.999999999.k3j4h5g6"}) {
        WriteRawFile(folder.File(name), "left");
    }
    const struct timeval old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimes(folder.File(".config.ini.Ab12Cd").c_str(), old), 0);
    velquist::WriteIni("CONFIG", "Startup", "1", file);
    EXPECT_TRUE(platform::PathExists(folder.File(".config.ini" + running)));
    EXPECT_TRUE(platform::PathExists(folder.File(".other.ini.999999999.k3j4h5g6")));
    EXPECT_EQ(folder.EntryCount(), 3);
}

}  // namespace