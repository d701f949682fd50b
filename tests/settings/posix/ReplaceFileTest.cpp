#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "modRWIni.h"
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

}  // namespace
