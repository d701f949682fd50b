#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "SecretFile.h"
#include "TempFolder.h"

namespace {

TEST(WriteNewSecretFile, KeyFileIsTheOwnersAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        TempFolder folder;
        const mode_t saved = umask(mask);
        std::string error;
        const bool written = signer::WriteNewSecretFile(folder.File("owner.key"), "secret", &error);
        umask(saved);
        ASSERT_TRUE(written) << error;
        struct stat info {};
        ASSERT_EQ(stat(folder.File("owner.key").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U) << "umask " << mask;
    }
}

}  // namespace
