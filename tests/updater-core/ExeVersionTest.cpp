/*
 * Checks the version reader on probe executables built beside this test and on a hand-made version
 * record: each 16-bit word prints as a signed number, and only the product words are read.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "ExeVersion.h"
#include "platform/paths.h"

namespace {

// Joins the test executable's folder with a name, so the probes are found wherever the build puts
// them.
std::string Beside(const char* name) {
    return platform::ExecutableFolder() + platform::PathSeparator() + name;
}

TEST(GetExeVersion, ReadsTheProductVersionOfRealExecutables) {
    EXPECT_EQ(updater::GetExeVersion(Beside(PROBE_A)), "1.2.0.7");
    EXPECT_EQ(updater::GetExeVersion(Beside(PROBE_B)), "2026.12.-25536.-1")
        << "a word of 32768 or more is written as a negative number";
    EXPECT_EQ(updater::GetExeVersion(Beside(PROBE_NONE)), "") << "no version information";
    EXPECT_EQ(updater::GetExeVersion(Beside("no-such-file")), "");
}

TEST(VersionText, TakesTheProductWordsNotTheFileWords) {
    std::array<std::uint8_t, 52> record{};
    // Stores `value` little-endian: 0x80000001 becomes 01 00 00 80, so the high word of each pair
    // holds its first number.
    const auto put = [&record](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(8, 0x00090009u);  // file version: must not be read
    put(12, 0x00090009u);
    put(16, 0x80000001u);  // product major 32768 -> -32768, minor 1
    put(20, 0x0000FFFFu);  // build 0, revision 65535 -> -1
    EXPECT_EQ(updater::VersionText(record), "-32768.1.0.-1");
}

}  // namespace
