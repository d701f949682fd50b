#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "PatchCraft.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSize = 32 * kMiB;  // of the source and of the file the patch claims to make

// Taken at start: a later test replaces this executable, after which the system names it by its backup.
const std::string kHere = platform::ExecutableFolder();

std::string Repeated(const std::string& piece, std::uint64_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::uint64_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct HostilePatch {
    const char* what;
    std::function<std::string()> make;
};

// Each is refused, and applying it never holds more than the source, the file and 64 MiB.
const HostilePatch kHostile[] = {
    {"millions of records that make nothing",
     [] {
         return craft::Difference({Repeated(craft::Record(0, 0, 0), 5'000'000), "", "", "", ""});
     }},
    {"as many records that make nothing as the streams may hold",
     [] {
         return craft::Difference({Repeated(craft::Record(0, 0, 0), kSize), "", "", "", ""});
     }},
    {"a record that claims more than the file",
     [] {
         return craft::Difference({craft::Record(kSize + 1, 0, 0), "", "", "", ""});
     }},
    {"a record that claims the whole file with no differences behind it",
     [] {
         return craft::Difference({craft::Record(kSize, 0, 0), "", "", "", ""});
     }},
    {"new bytes announced far past the file",
     [] {
         return craft::DifferenceOfFrames({craft::Frame(craft::Record(0, kSize, 0)), craft::Frame(""),
                                           craft::Frame(""), craft::Frame(""),
                                           craft::AnnouncingFrame(std::uint64_t{1} << 40)});
     }},
    {"records announced far past the file",
     [] {
         return craft::DifferenceOfFrames({craft::AnnouncingFrame(std::uint64_t{1} << 40), craft::Frame(""),
                                           craft::Frame(""), craft::Frame(""), craft::Frame("")});
     }},
    {"streams that fill all the memory a difference may take",
     [] {
         // Runs of one added byte each, as many as fit the decoding budget beside the differences.
         const std::uint64_t records = 3 * kMiB;
         return craft::Difference({Repeated(craft::Record(1, 0, 0), records), std::string(records, '\0'),
                                   std::string(records, '\x01'), std::string(9 * kMiB, '\x01'),
                                   std::string(kSize - 9 * kMiB, 'n')});
     }},
    {"a whole new file announced far past the file",
     [] { return craft::AnnouncingFrame(std::uint64_t{1} << 40); }},
};

void PrintTo(const HostilePatch& patch, std::ostream* out) { *out << patch.what; }

class PatchMemoryTest : public ::testing::TestWithParam<HostilePatch> {};

// The patch is applied in a process of its own, which reports the most memory it held.
TEST_P(PatchMemoryTest, IsRefusedWithinTwiceTheFileAnd64MiB) {
    SCOPED_TRACE(GetParam().what);
    TempFolder folder;
    WriteRawFile(folder.File("patch"), GetParam().make());
    const std::string probe = kHere + platform::PathSeparator() + PATCH_PROBE;
    auto child =
        ChildProcess::Start(U8(probe), {folder.File("patch"), std::to_string(kSize), folder.File("peak")});
    ASSERT_TRUE(child) << "cannot start " << probe;
    const auto exit = child->Wait(300000);
    ASSERT_TRUE(exit) << "the probe still runs after five minutes";
    EXPECT_FALSE(exit->signaled) << "the probe died of signal " << exit->code;
    EXPECT_EQ(exit->code, 0) << "0: refused with a reason, 1: applied, 3: refused without a reason";
    const std::string peakText = ReadAll(U8(folder.File("peak")));
    ASSERT_FALSE(peakText.empty()) << "the probe wrote no peak";
    const std::uint64_t peak = std::stoull(peakText);
    // The source alone is as large as the file: a smaller peak would be no measurement.
    EXPECT_GE(peak, kSize);
    EXPECT_LE(peak, 2 * kSize + 64 * kMiB) << "peak " << peak / kMiB << " MiB";
    RecordProperty("peak_mib", std::to_string(peak / kMiB));
}

INSTANTIATE_TEST_SUITE_P(Hostile, PatchMemoryTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostilePatch>& info) {
                             return "Row" + std::to_string(info.index);
                         });

}  // namespace
