/*
 * Table tests for the size text, the progress text and the query number, each row naming the rule
 * it pins down, which is printed when it fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SizeText.h"
#include "VersionList.h"

namespace {

struct SizeCase {
    const char* why;
    std::int32_t bytes;
    const char* text;
};

// Rows mark each range's edges: bytes below 1024, kilobytes cut down to whole ones, then megabytes
// and gigabytes with one decimal rounded half away from zero and a trailing ".0" dropped;
// gigabytes begin at 536870912, half a gigabyte.
TEST(FormatSize, WritesEachRangeWithItsUnitAndRounding) {
    const SizeCase cases[] = {
        {"zero bytes", 0, "0b"},
        {"last byte count", 1023, "1023b"},
        {"first kilobyte", 1024, "1k"},
        {"kilobytes are cut, not rounded", 1536, "1k"},
        {"last kilobyte count", 1048575, "1023k"},
        {"first megabyte drops .0", 1048576, "1M"},
        {"one and a half megabytes", 1572864, "1.5M"},
        {"ten megabytes: every .0 removed", 10485760, "10M"},
        {"just under 512M rounds up to 512.0 -> 512", 536870911, "512M"},
        {"first gigabyte range value", 536870912, "0.5G"},
        {"one gigabyte", 1073741824, "1G"},
        {"largest signed 32-bit value", 2147483647, "2G"},
        {"negative counts are bytes", -1, "-1b"},
        {"lowest value", -2147483647 - 1, "-2147483648b"},
        {"an exact half rounds away from zero (1.25M)", 1310720, "1.3M"},
        {"just below the half (1.249M)", 1310719, "1.2M"},
        {"kilobytes below a megabyte fraction are dropped", 1048576 + 1023, "1M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::FormatSize(c.bytes), c.text) << c.why;
    }
}

struct ProgressCase {
    const char* why;
    float fraction;
    std::int32_t total;
    const char* text;
};

// The percent rounds half up as the fraction reads in decimal: 0.285 gives 29 though the float
// holds a little less, and 0.456 of 1572864 gives "46% of 1.5M".
TEST(ProgressText, WritesPercentOfSize) {
    const ProgressCase cases[] = {
        {"the documented example", 0.456f, 1572864, "46% of 1.5M"},
        {"nothing yet", 0.0f, 2048, "0% of 2k"},
        {"complete", 1.0f, 100, "100% of 100b"},
        {"exact half rounds up", 0.125f, 1024, "13% of 1k"},
        {"decimal half of a float that is stored just below it", 0.285f, 1024, "29% of 1k"},
        {"just below a half", 0.2849f, 1024, "28% of 1k"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updater::ProgressText(c.fraction, c.total), c.text) << c.why;
    }
}

// A draw in [0, 1) maps onto 1 to 9999: 0 gives 1, 0.5 gives 5000, a draw just under 1 gives 9999;
// the loop checks fresh draws stay in that range.
TEST(QueryNumber, StaysWithinOneTo9999) {
    EXPECT_EQ(updater::QueryNumber(0.0), 1);
    EXPECT_EQ(updater::QueryNumber(0.5), 5000);
    EXPECT_EQ(updater::QueryNumber(0.99999999999), 9999);
    for (int i = 0; i < 200; ++i) {
        const int n = updater::FreshQueryNumber();
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 9999);
    }
}

}  // namespace
