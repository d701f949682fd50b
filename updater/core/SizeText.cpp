/*
 * Turns byte counts and progress fractions into the updater's short texts using integer arithmetic
 * only. Sizes pick a unit by range and format it with one rounded decimal, and percentages are
 * rounded from the float's printed decimal digits.
 */
#include "SizeText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace updater {

namespace {

// x = numerator / 1024 written with one decimal, rounded half away from zero, thousands grouped when asked.
std::string OneDecimal(std::int64_t numerator, bool group) {
    // Adds half of the divisor before dividing, so the tenths round half up: 1536 gives (30720 +
    // 1024) / 2048 = 15, which is "1.5".
    const std::int64_t tenths = (numerator * 10 * 2 + 1024) / (2 * 1024);  // numerator >= 0 here
    std::string whole = std::to_string(tenths / 10);
    if (group) {
        // Puts a comma before every third digit from the right, so "1234567" becomes "1,234,567".
        for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3) whole.insert(pos, ",");
    }
    return whole + "." + std::to_string(tenths % 10);
}

std::string RemoveEveryPointZero(std::string text) {
    // With one decimal the only ".0" is the tail, so 2097152 bytes becomes 2048 here, then "2.0",
    // then "2M".
    for (auto pos = text.find(".0"); pos != std::string::npos; pos = text.find(".0", pos)) text.erase(pos, 2);
    return text;
}

}  // namespace

std::string FormatSize(std::int32_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + "b";
    if (bytes < 1048576) return std::to_string(bytes / 1024) + "k";
    if (bytes < 536870912) return RemoveEveryPointZero(OneDecimal(bytes / 1024, false)) + "M";
    // From 512M upward the unit is G: 536870912 / 1048576 = 512, which rounds to "0.5G".
    return RemoveEveryPointZero(OneDecimal(bytes / 1048576, true)) + "G";
}

std::string PercentText(float fraction) {
    // Round on the float's own 7 significant digits, as a decimal, so 0.285 gives 29% and not 28%.
    if (!std::isfinite(fraction)) return "0%";
    char buffer[32];
    // "%.6e" always gives one digit, a point, six digits, 'e' and a signed exponent, as in
    // "2.850000e-01", so the digits are read from fixed offsets.
    std::snprintf(buffer, sizeof buffer, "%.6e", std::fabs(static_cast<double>(fraction)));
    std::int64_t mantissa = (buffer[0] - '0');
    for (int i = 2; i <= 7; ++i) mantissa = mantissa * 10 + (buffer[i] - '0');
    const int exponent = std::atoi(buffer + 9);
    // percent = mantissa * 10^(exponent - 6 + 2)
    const int shift = exponent - 4;
    std::int64_t percent = 0;
    if (shift >= 0) {
        percent = mantissa;
        for (int i = 0; i < shift && percent < 1000000000000LL; ++i) percent *= 10;
    } else if (shift > -18) {
        std::int64_t divisor = 1;
        for (int i = 0; i < -shift; ++i) divisor *= 10;
        // For 0.285: the mantissa is 2850000, the exponent is -1 and the shift is -5, so 2850000 /
        // 100000 = 28, and the remainder of 50000 rounds it up to 29.
        percent = mantissa / divisor + ((mantissa % divisor) * 2 >= divisor ? 1 : 0);
    }
    // A small negative value such as -0.001 rounds to 0 and prints "0%", never "-0%".
    const bool negative = fraction < 0 && percent != 0;
    return (negative ? "-" : "") + std::to_string(percent) + "%";
}

std::string ProgressText(float fraction, std::int32_t total) {
    return PercentText(fraction) + " of " + FormatSize(total);
}

}  // namespace updater
