/*
 * Tests the updater's patch code: MakePatch and ApplyPatch on random and generated files,
 * ApplyPatch against hand-built streams that each break one rule, the copy-and-add difference on
 * its own, and the patch index's text form. Patches are built with the craft helpers so each
 * refused row differs from a good patch in one part, and each refusal must come with an error that
 * gives its reason.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BinaryPatch.h"
#include "CopyAddDiff.h"
#include "PatchCraft.h"
#include "PatchIndex.h"

namespace {

std::string Noise(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run; each 32-bit draw keeps only its low byte.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A stand-in for compiled code: instructions with 32-bit offsets to places in the same file. A change that
// inserts bytes moves every place after it, so each offset that crosses the insertion changes.
std::string Program(std::size_t insertAt, std::size_t inserted) {
    // The same seed and the same three draws per instruction make the old and new programs share
    // every target, so they differ only by the inserted bytes and the offsets that cross them.
    std::mt19937 random(7);
    std::string bytes;
    // Each instruction is 8 bytes: a fixed first byte, two small random bytes, a fixed fourth byte
    // and a little-endian 32-bit offset.
    const std::size_t count = 20000;
    for (std::size_t i = 0; i < count; ++i) {
        // An insertAt of count or more, such as 100000, inserts nothing.
        if (i == insertAt) bytes.append(inserted, '\x90');
        const std::uint32_t target = random() % count;
        // Offsets are measured in the new layout: everything at or after the insertion moved.
        std::uint32_t offset = target * 8;
        // With insertAt 7000 and 64 inserted: target 10 gives 80, target 7000 gives 56000 + 64 =
        // 56064.
        if (target >= insertAt) offset += static_cast<std::uint32_t>(inserted);
        bytes += static_cast<char>(0xE8);
        bytes += static_cast<char>(random() % 4);
        bytes += static_cast<char>(random() % 3);
        bytes += static_cast<char>(0x48);
        for (int b = 0; b < 4; ++b) bytes += static_cast<char>((offset >> (8 * b)) & 0xFF);
    }
    return bytes;
}

TEST(BinaryPatch, MakesTheNewFileFromTheOldOneAndNothingElse) {
    const std::string noise = Noise(100000, 1);
    std::string noiseChanged = noise;
    // Four bytes replaced in place and eight appended, so most of the old file is still there.
    noiseChanged.replace(5000, 4, "ABCD");
    noiseChanged += "appended";
    const struct {
        const char* what;
        std::string old, changed;
        bool difference;   // the copy-and-add form is expected to win
        std::size_t most;  // bytes the patch may cost
        bool usesSource;   // another source makes other bytes
    } cases[] = {
        {"bytes replaced in data", noise, noiseChanged, false, 1000, true},
        {"code that moved", Program(100000, 0), Program(7000, 64), true, 10000, true},
        {"everything new", noise, Noise(5000, 3), false, 5200, false},
        {"an empty new file", noise, "", false, 100, false},
        {"from an empty file", "", "something new", false, 100, false},
    };
    // Each case must give a patch within its bound, in the expected form, that rebuilds the new
    // file from the old one exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto patch = updater::MakePatch(c.old, c.changed);
        ASSERT_TRUE(patch);
        EXPECT_LE(patch->size(), c.most);
        EXPECT_EQ(patch->rfind("vqdiff1\n", 0) == 0, c.difference);
        std::string error;
        const auto made = updater::ApplyPatch(c.old, *patch, c.changed.size(), &error);
        ASSERT_TRUE(made) << error;
        EXPECT_EQ(*made, c.changed);
        // An empty new file skips the refusals: a size one smaller would wrap around, and an empty
        // result could not differ from the target.
        if (c.changed.empty()) continue;

        std::string flipped = *patch;
        // XOR with 0x20 flips one bit of the middle byte.
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
        const struct {
            const char* why;
            std::string source;
            std::string patch;
            std::uint64_t size;
        } refused[] = {
            {"another source", Noise(c.old.size() + 1, 2), *patch, c.changed.size()},
            {"cut", c.old, patch->substr(0, patch->size() / 2), c.changed.size()},
            {"a byte changed", c.old, flipped, c.changed.size()},
            {"another size than the manifest's", c.old, *patch, c.changed.size() + 1},
            {"a smaller size than the manifest's", c.old, *patch, c.changed.size() - 1},
            {"twice", c.old, *patch + *patch, c.changed.size()},
            {"no zstd at all", c.old, "not a patch", c.changed.size()},
            {"only the mark", c.old, "vqdiff1\n", c.changed.size()},
            {"empty", c.old, "", c.changed.size()},
        };
        for (const auto& r : refused) {
            // A patch that does not read its source, such as one of all new bytes, may rightly
            // rebuild the file from another source, so that row runs only where the source is
            // used.
            if (r.source != c.old && !c.usesSource) continue;
            error.clear();
            const auto result = updater::ApplyPatch(r.source, r.patch, r.size, &error);
            // Either a refusal or a wrong result is accepted, but a refusal must say why.
            EXPECT_TRUE(!result || *result != c.changed) << r.why;
            if (!result) {
                EXPECT_FALSE(error.empty()) << r.why;
            }
        }
    }
}

// A zstd frame of an old format that some builds of libzstd still decode: "abcd" in format 0.7, with the
// magic number of format `version` (5, 6 or 7) in front. A skippable frame with version 0.
std::string OldFormatFrame(int version) {
    // Twelve bytes given by length, since the body holds zero bytes that would end a C string.
    const std::string body(
        "\x20\x04\x40\x00\x04"
        "abcd\xC0\x00\x00",
        12);
    // Version 0 puts a skippable frame's header in front instead of a magic number.
    if (version == 0) return std::string("\x50\x2A\x4D\x18\x0C\x00\x00\x00", 8) + body;
    return std::string(1, static_cast<char>(0x20 + version)) + "\xB5\x2F\xFD" + body;
}

// A hand-made difference that makes "ceX" of "abcdefgh": a first record that only moves to "c", then two
// bytes with the second raised by one, then one new byte. Each row below breaks one part of it.
struct Streams {
    std::string records = craft::Record(0, 0, 2) + craft::Record(2, 1, 0);
    std::string zeros = craft::Number(1), others = craft::Number(1), nonZero = "\x01", fresh = "X";
    std::string Patch() const { return craft::Difference({records, zeros, others, nonZero, fresh}); }
    // Replaces one stream's frame by raw bytes, chosen by its place in Patch()'s order: 0 records,
    // 1 zeros, 2 others, 3 nonZero, 4 fresh; the other streams are framed as usual.
    std::string With(int stream, const std::string& frame) const {
        std::array<std::string, 5> frames{craft::Frame(records), craft::Frame(zeros), craft::Frame(others),
                                          craft::Frame(nonZero), craft::Frame(fresh)};
        frames[static_cast<std::size_t>(stream)] = frame;
        return craft::DifferenceOfFrames(frames);
    }
};

// A pointer to member lets each row below change one stream of the good patch.
Streams Changed(std::string Streams::*part, std::string value) {
    Streams s;
    s.*part = std::move(value);
    return s;
}

TEST(BinaryPatch, AppliesAHandMadeDifferenceThatStartsWithAMove) {
    std::string error;
    EXPECT_EQ(updater::ApplyPatch("abcdefgh", Streams().Patch(), 3, &error), "ceX") << error;
    // Taken the same when the new bytes, not the differences, are the larger part.
    Streams s;
    // Three new bytes instead of one, so the size grows to 5.
    s.records = craft::Record(0, 0, 2) + craft::Record(2, 3, 0);
    s.fresh = "XYZ";
    EXPECT_EQ(updater::ApplyPatch("abcdefgh", s.Patch(), 5, &error), "ceXYZ") << error;
}

TEST(BinaryPatch, RefusesHostileAndBrokenPatches) {
    // kMiB serves the memory row, which announces 10 MiB in each of three streams and gives a 64
    // MiB size, larger than the three together, yet must be refused for memory.
    const std::uint64_t kMiB = 1024 * 1024;
    const std::string good = Streams().Patch();
    // A frame whose header announces 2^40 bytes, far past any size the rows give.
    const std::string big = craft::AnnouncingFrame(std::uint64_t{1} << 40);
    // Each row differs from the good patch in one place; the size is 3, as for "ceX", except where
    // a row needs another.
    const struct {
        const char* why;
        std::string patch;
        std::uint64_t size;
        const char* says;  // part of the reason given
    } refused[] = {
        {"a second record that makes nothing",
         Changed(&Streams::records, craft::Record(0, 0, 2) + craft::Record(0, 0, 0) + craft::Record(2, 1, 0))
             .Patch(),
         3, "makes nothing"},
        {"millions of records that make nothing",
         Changed(&Streams::records, std::string(3'000'000, '\0')).Patch(), 3, "another size"},
        {"a record past the source's end",
         Changed(&Streams::records, craft::Record(0, 0, 7) + craft::Record(2, 1, 0)).Patch(), 3, "outside"},
        {"a step before the source's start",
         Changed(&Streams::records, craft::Record(0, 0, -1) + craft::Record(2, 1, 0)).Patch(), 3, "outside"},
        {"records making more than the file", Changed(&Streams::records, craft::Record(2, 2, 0)).Patch(), 3,
         "another size"},
        {"a record claiming a run far past the file",
         Changed(&Streams::records, craft::Record(std::uint64_t{1} << 40, 0, 0)).Patch(), 3, "corrupt"},
        {"records making less than the file",
         Changed(&Streams::records, craft::Record(0, 0, 2) + craft::Record(2, 0, 0)).Patch(), 3,
         "another size"},
        {"a record cut in its middle", Changed(&Streams::records, craft::Number(2)).Patch(), 3, "corrupt"},
        {"a number longer than 64 bits",
         Changed(&Streams::records, std::string(9, '\xFF') + "\x02" + craft::Record(0, 0, 0)).Patch(), 3,
         "corrupt"},
        {"a run of zeros longer than the file leaves room for",
         Changed(&Streams::zeros, craft::Number(2)).Patch(), 3, "differences are corrupt"},
        {"runs that cover nothing", Changed(&Streams::zeros, craft::Number(0) + craft::Number(1)).Patch(), 3,
         "differences are corrupt"},
        {"runs past the differences there are", Changed(&Streams::others, craft::Number(2)).Patch(), 3,
         "differences are corrupt"},
        {"runs left over", Changed(&Streams::others, craft::Number(1) + craft::Number(1)).Patch(), 3,
         "more than it makes"},
        {"new bytes left over", Changed(&Streams::fresh, "XY").Patch(), 4, "another size"},
        {"new bytes announced past the file", Streams().With(4, big), 3, "another size"},
        {"records announced past the file", Streams().With(0, big), 3, "another size"},
        {"streams together past what decoding may take",
         craft::DifferenceOfFrames({craft::AnnouncingFrame(10 * kMiB), craft::AnnouncingFrame(10 * kMiB),
                                    craft::AnnouncingFrame(10 * kMiB), craft::Frame(""), craft::Frame("")}),
         64 * kMiB, "memory"},
        {"a stream that does not say its size", Streams().With(2, craft::FrameWithoutSize(craft::Number(1))),
         3, "does not say"},
        {"a stream cut short", good.substr(0, good.size() - 3), 3, "cut"},
        {"a stream of an old zstd format", Streams().With(4, OldFormatFrame(7)), 3, "not zstd frames"},
        {"a whole file in zstd format 0.7", OldFormatFrame(7), 4, "not zstd frames"},
        {"a whole file in zstd format 0.6", OldFormatFrame(6), 4, "not zstd frames"},
        {"a whole file in zstd format 0.5", OldFormatFrame(5), 4, "not zstd frames"},
        {"a skippable frame", OldFormatFrame(0), 4, "not zstd frames"},
        {"a whole file announced past the file", big, 3, "another size"},
    };
    // Each patch must be refused for "abcdefgh" with an error that contains the row's says text.
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(updater::ApplyPatch("abcdefgh", r.patch, r.size, &error)) << r.why;
        EXPECT_NE(error.find(r.says), std::string::npos) << r.why << ": " << error;
    }
}

TEST(CopyAddDiff, MakesExactlyTheNewFileAndRefusesRecordsThatReachOutside) {
    // The new program has 24 bytes inserted at instruction 3000, against an old one with none.
    const std::string old = Program(100000, 0), changed = Program(3000, 24);
    const auto diff = updater::MakeCopyAddDiff(old, changed);
    ASSERT_TRUE(diff);
    std::string error;
    EXPECT_EQ(updater::ApplyCopyAddDiff(old, *diff, changed.size(), &error), changed) << error;

    using Records = std::vector<updater::DiffRecord>;
    // Each row builds a difference on the source "abc" that breaks one rule and must be refused
    // with an error.
    const struct {
        const char* why;
        Records records;
        std::string differences, fresh;
        std::uint64_t size;
    } refused[] = {
        {"past the source's end", {{4, 0, 0}}, std::string(4, '\0'), "", 4},
        {"before the source's start", {{0, 0, -1}, {1, 0, 0}}, std::string(1, '\0'), "", 1},
        {"a step that overflows",
         {{0, 1, INT64_MAX}, {0, 1, INT64_MAX}, {1, 0, 0}},
         std::string(1, '\0'),
         "ab",
         3},
        {"a negative length", {{-1, 2, 0}}, "", "ab", 1},
        {"more bytes than the size", {{0, 3, 0}}, "", "abc", 2},
        {"fewer bytes than the size", {{0, 1, 0}}, "", "a", 2},
        {"differences missing", {{2, 0, 0}}, std::string(1, '\0'), "", 2},
        {"new bytes missing", {{0, 2, 0}}, "", "a", 2},
    };
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(updater::ApplyCopyAddDiff("abc", {r.records, r.differences, r.fresh}, r.size, &error))
            << r.why;
        EXPECT_FALSE(error.empty()) << r.why;
    }
    // A good one: read as copy length, new-byte count and step, {1,1,0} copies 'a' raised by 1 to
    // 'b' and adds 'X', then {2,0,0} copies 'b' and 'c' unchanged, giving "bXbc".
    EXPECT_EQ(updater::ApplyCopyAddDiff("abc", {{{1, 1, 0}, {2, 0, 0}}, std::string("\x01\0\0", 3), "X"}, 4,
                                        &error),
              "bXbc");
}

TEST(PatchIndex, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    const updater::PatchIndex index{"2026.12.0.2", {{a, b, 120, c}, {c, b, 7, a}}};
    const std::string text = updater::FormatPatchIndex(index);
    std::string error;
    const auto parsed = updater::ParsePatchIndex(text, &error);
    ASSERT_TRUE(parsed) << error;
    // Formatting what was parsed must give the same text back.
    EXPECT_EQ(updater::FormatPatchIndex(*parsed), text);
    // Find matches the first two fields in order: (c, b) finds the entry of size 7, while (b, a),
    // the first entry's pair reversed, finds none.
    ASSERT_NE(parsed->Find(c, b), nullptr);
    EXPECT_EQ(parsed->Find(c, b)->size, 7U);
    EXPECT_EQ(parsed->Find(b, a), nullptr);
    // The patch's path is built from its first two fields.
    EXPECT_EQ(updater::PatchPath(index.patches[0]), "patches/" + a + "-" + b + ".zst");

    const std::string head = "velquist-patches 1\nversion 1.0\n";
    const std::string line = "patch " + a + " " + b + " 5 " + c;
    // Each text breaks the format once: empty, no version line, no final newline, another format
    // number, a size of 0, a patch from a value to itself, a size with a leading zero, an extra
    // field, a 63-character field, a CRLF ending, and the same line twice.
    const std::vector<std::string> bad = {
        "",
        "velquist-patches 1\n",
        head.substr(0, head.size() - 1),
        "velquist-patches 2\nversion 1.0\n",
        head + "patch " + a + " " + b + " 0 " + c + "\n",
        head + "patch " + a + " " + a + " 5 " + c + "\n",
        head + "patch " + a + " " + b + " 05 " + c + "\n",
        head + line + " extra\n",
        head + "patch " + a.substr(1) + " " + b + " 5 " + c + "\n",
        head + line + "\r\n",
        head + line + "\n" + line + "\n",
    };
    // Each must be refused with a reason.
    for (const std::string& text : bad) {
        error.clear();
        EXPECT_FALSE(updater::ParsePatchIndex(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
