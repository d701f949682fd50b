// The fixed version record of executables built here, and of files that carry none.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/versioninfo.h"
#include "support.h"

using namespace ostest;

namespace {

// Reads the index-th 4-byte word of the record. Word 1 is not checked below.
std::uint32_t Word(const std::array<std::uint8_t, 52>& r, std::size_t index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.data() + index * 4, 4);  // little-endian on every system we build for
    return v;
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(VersionInfoTest, RecordOfAStampedExecutable) {
    // The helper is stamped 1.2.40000.7: a build number with its top bit set.
    TempFolder temp;
    fs::path copy = temp.path() / U8("奥林达 客户端") / U8("Velquist" + ExeSuffix());
    CopyHelper(copy);
    for (const fs::path& path : {HelperPath(), copy}) {
        SCOPED_TRACE(Str(path));
        auto record = platform::ReadFixedFileInfo(Str(path));
        ASSERT_TRUE(record);
        EXPECT_EQ(Word(*record, 0), 0xFEEF04BDu);  // signature
        EXPECT_EQ(Word(*record, 2), 0x00010002u);  // file version 1.2
        // The high half 0x9C40 is 40000 and the low half is 7.
        EXPECT_EQ(Word(*record, 3), 0x9C400007u);  // .40000.7
        EXPECT_EQ(Word(*record, 4), 0x00010002u);  // product version 1.2
        EXPECT_EQ(Word(*record, 5), 0x9C400007u);  // .40000.7
    }
}

TEST(VersionInfoTest, FilesWithoutVersionInformation) {
    TempFolder temp;
    Write(temp.path() / "empty", "");
    Write(temp.path() / "text", "MZ but not really an executable\n");
    std::string noise(4096, '\0');
    // Fills the buffer with pseudo-random bytes that are the same on every run and carry no file
    // header.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    Write(temp.path() / "noise", noise);
    // The test expects no record from this test's own executable.
    const fs::path self = SelfFolder() / U8("os_versioninfo_test" + ExeSuffix());
    ASSERT_TRUE(fs::exists(self));
    for (const fs::path& path : {temp.path() / "missing", temp.path(), temp.path() / "empty",
                                 temp.path() / "text", temp.path() / "noise", self}) {
        EXPECT_FALSE(platform::ReadFixedFileInfo(Str(path))) << Str(path);
    }
}

TEST(VersionInfoTest, TruncatedExecutablesNeverGiveAWrongRecord) {
    TempFolder temp;
    const std::string whole = ReadAll(HelperPath());
    auto full = platform::ReadFixedFileInfo(Str(HelperPath()));
    ASSERT_TRUE(full);
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{3}, std::size_t{16}, std::size_t{52}, std::size_t{63}, std::size_t{64},
          std::size_t{200}, std::size_t{1000}, std::size_t{4096}, whole.size() / 2, whole.size() - 1}) {
        // A cut at or past the file's size would not truncate anything, so it is skipped.
        if (cut >= whole.size()) continue;
        fs::path part = temp.path() / ("cut" + std::to_string(cut));
        Write(part, whole.substr(0, cut));
        auto record = platform::ReadFixedFileInfo(Str(part));
        // A truncated file may still give a record when the version data lies before the cut, but
        // then that record must equal the full one.
        if (record) {
            EXPECT_EQ(*record, *full) << cut;
        }
    }
}

}  // namespace
