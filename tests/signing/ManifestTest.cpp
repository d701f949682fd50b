/*
 * Pins down the manifest text format and the version order used by the updater. A valid manifest
 * must parse and then format back to exactly the same bytes, so each manifest has one accepted
 * spelling. Any variant, even in whitespace, line ends or number form, must be refused with an
 * error. The UTF-8 check and CompareVersions are exercised on edge cases such as overlong forms,
 * missing parts and out-of-range numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "ReleaseManifest.h"
#include "VersionOrder.h"

namespace {

using updater::ParseManifest;

// Any 64 lowercase hex characters are accepted as a hash here. No digest is computed.
const std::string kHash = std::string(64, 'a');

TEST(ReleaseManifest, ReadsItsOneSpellingBackByteForByte) {
    // The cases cover a manifest with no files, a size of zero, a version with spaces kept, and
    // the largest 64-bit size, 18446744073709551615. The last case lists its entries with the
    // non-ASCII path before "b", so the manifest keeps the given order rather than sorting.
    const std::string cases[] = {
        "velquist-manifest 1\nversion 2026.12.0.2\n",
        "velquist-manifest 1\nversion 2026.12.0.2\nfile 0 " + kHash + " Velquist.exe\n",
        "velquist-manifest 1\nversion  1.0 \nfile 12 " + kHash + " Skin/my skin/ a b .ini\n",
        "velquist-manifest 1\nversion 1.0\nfile 18446744073709551615 " + kHash + " 皮肤/说明.txt\nfile 7 " +
            kHash + " b\n",
    };
    for (const auto& bytes : cases) {
        const auto parsed = ParseManifest(bytes);
        ASSERT_TRUE(parsed.manifest) << bytes << ": " << parsed.error;
        // Formatting the parsed manifest must reproduce the input byte for byte.
        EXPECT_EQ(updater::FormatManifest(*parsed.manifest), bytes);
    }
    const auto spaced = ParseManifest(cases[2]);
    // After "version" only one space separates the key, so the value keeps a leading and a
    // trailing space.
    EXPECT_EQ(spaced.manifest->version, " 1.0 ") << "spaces at both ends belong to the value";
    EXPECT_EQ(spaced.manifest->entries.at(0).path, "Skin/my skin/ a b .ini");
    EXPECT_EQ(spaced.manifest->entries.at(0).size, 12U);
}

TEST(ReleaseManifest, RefusesEveryOtherSpelling) {
    const std::string head = "velquist-manifest 1\nversion 1.0\n";
    // Each spelling differs from a valid one in one detail. For example, 18446744073709551616 is
    // 2^64 and overflows the size, and a repeated entry is refused even when the lines differ in
    // size.
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no final LF", "velquist-manifest 1\nversion 1.0"},
        {"CR LF line ends", "velquist-manifest 1\r\nversion 1.0\r\n"},
        {"byte order mark", "\xEF\xBB\xBFvelquist-manifest 1\nversion 1.0\n"},
        {"other format number", "velquist-manifest 2\nversion 1.0\n"},
        {"header only", "velquist-manifest 1\n"},
        {"no version line", "velquist-manifest 1\nfile 1 " + kHash + " a\n"},
        {"empty line at the end", head + "\n"},
        {"tab in the version", "velquist-manifest 1\nversion 1.0\t\n"},
        {"two spaces after file", head + "file  1 " + kHash + " a\n"},
        {"two spaces before the hash", head + "file 1  " + kHash + " a\n"},
        {"no space before the entry", head + "file 1 " + kHash + "a\n"},
        {"leading zero in the size", head + "file 01 " + kHash + " a\n"},
        {"signed size", head + "file +1 " + kHash + " a\n"},
        {"size past 64 bits", head + "file 18446744073709551616 " + kHash + " a\n"},
        {"uppercase hex", head + "file 1 " + std::string(64, 'A') + " a\n"},
        {"short hash", head + "file 1 " + std::string(63, 'a') + " a\n"},
        {"long hash", head + "file 1 " + std::string(65, 'a') + " a\n"},
        {"empty entry", head + "file 1 " + kHash + " \n"},
        {"no entry", head + "file 1 " + kHash + "\n"},
        {"entry named twice", head + "file 1 " + kHash + " a\nfile 2 " + kHash + " a\n"},
        {"entry not UTF-8", head + "file 1 " + kHash + " \xB0\xA1.txt\n"},
        {"CR inside an entry", head + "file 1 " + kHash + " a\rb\n"},
        {"unknown line", head + "size 1\n"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseManifest(c.bytes);
        // A refusal must both leave no manifest and give a non-empty reason.
        EXPECT_FALSE(parsed.manifest) << c.why;
        EXPECT_FALSE(parsed.error.empty()) << c.why;
    }
}

TEST(IsUtf8, TellsWellFormedUtf8) {
    EXPECT_TRUE(updater::IsUtf8("plain 中文 😀"));
    EXPECT_FALSE(updater::IsUtf8("\xC0\xAF")) << "overlong";
    EXPECT_FALSE(updater::IsUtf8("\xED\xA0\x80")) << "surrogate";
    EXPECT_FALSE(updater::IsUtf8("\xF4\x90\x80\x80")) << "past U+10FFFF";
    EXPECT_FALSE(updater::IsUtf8("\xE4\xB8")) << "cut short";
    EXPECT_FALSE(updater::IsUtf8("\xD6\xD0\xCE\xC4")) << "GBK";
}

TEST(CompareVersions, OrdersPartByPartAsNumbers) {
    using updater::VersionOrder;
    const struct {
        const char* listed;
        const char* installed;
        VersionOrder order;
    } cases[] = {
        {"1.2.0.10", "1.2.0.9", VersionOrder::Higher},  // as texts 10 < 9
        {"1.2.0.8", "1.2.0.9", VersionOrder::Lower},
        {"1.10", "1.9.9.9", VersionOrder::Higher},
        {"2026.12.0.2", "2026.12.0.2", VersionOrder::Same},
        {" 1.2.0.7 ", "1.2.0.7", VersionOrder::Same},
        {"1.2", "1.2.0.0", VersionOrder::Same},
        {"1.2.0.1", "1.2", VersionOrder::Higher},
        {"01.2", "1.2", VersionOrder::Same},
        {"4294967295", "4294967294", VersionOrder::Higher},
        {"2026.12.40000.1", "2026.12.-25536.1", VersionOrder::Same},  // the reader's signed word
        {"2026.12.0.65534", "2026.12.0.-1", VersionOrder::Lower},
        {"1.2.0.9", "未知", VersionOrder::Unknown},
        {"1.2.0.9", "", VersionOrder::Unknown},
        {"1.2.0.9-beta", "1.2.0.8", VersionOrder::Unknown},
        {"1..2", "1.2", VersionOrder::Unknown},
        {"1.2.", "1.2", VersionOrder::Unknown},
        {"4294967296", "1", VersionOrder::Unknown},
        {"1.-32769", "1", VersionOrder::Unknown},
        {"1.-0", "1", VersionOrder::Unknown},
        {"1.2\t", "1.2", VersionOrder::Unknown},
    };
    for (const auto& c : cases) {
        // The listed version comes first and the installed one second, so Higher means the listed
        // release is newer.
        EXPECT_EQ(updater::CompareVersions(c.listed, c.installed), c.order)
            << c.listed << " against " << c.installed;
    }
}

}  // namespace
