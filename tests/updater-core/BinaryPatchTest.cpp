#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BinaryPatch.h"
#include "PatchIndex.h"

namespace {

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

TEST(BinaryPatch, MakesTheNewFileFromTheOldOneAndNothingElse) {
    const std::string old = Noise(100000, 1);
    std::string changed = old;
    changed.replace(5000, 4, "ABCD");
    changed += "appended";
    const auto patch = updater::MakePatch(old, changed);
    ASSERT_TRUE(patch);
    EXPECT_LT(patch->size(), 1000U);
    std::string error;
    const auto made = updater::ApplyPatch(old, *patch, changed.size(), &error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(*made, changed);

    std::string flipped = *patch;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    const struct {
        const char* why;
        std::string source;
        std::string patch;
        std::uint64_t size;
    } refused[] = {
        {"another source", Noise(100000, 2), *patch, changed.size()},
        {"cut", old, patch->substr(0, patch->size() / 2), changed.size()},
        {"a byte changed", old, flipped, changed.size()},
        {"another size than the manifest's", old, *patch, changed.size() + 1},
        {"two frames", old, *patch + *patch, changed.size()},
        {"no zstd at all", old, "not a patch", changed.size()},
        {"empty", old, "", changed.size()},
    };
    for (const auto& c : refused) {
        error.clear();
        const auto result = updater::ApplyPatch(c.source, c.patch, c.size, &error);
        EXPECT_TRUE(!result || *result != changed) << c.why;
        if (!result) {
            EXPECT_FALSE(error.empty()) << c.why;
        }
    }
}

TEST(PatchIndex, ReadsBackWhatItWritesAndRefusesAnythingElse) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    const updater::PatchIndex index{"2026.12.0.2", {{a, b, 120, c}, {c, b, 7, a}}};
    const std::string text = updater::FormatPatchIndex(index);
    std::string error;
    const auto parsed = updater::ParsePatchIndex(text, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(updater::FormatPatchIndex(*parsed), text);
    ASSERT_NE(parsed->Find(c, b), nullptr);
    EXPECT_EQ(parsed->Find(c, b)->size, 7U);
    EXPECT_EQ(parsed->Find(b, a), nullptr);
    EXPECT_EQ(updater::PatchPath(index.patches[0]), "patches/" + a + "-" + b + ".zst");

    const std::string head = "velquist-patches 1\nversion 1.0\n";
    const std::string line = "patch " + a + " " + b + " 5 " + c;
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
    for (const std::string& text : bad) {
        error.clear();
        EXPECT_FALSE(updater::ParsePatchIndex(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
