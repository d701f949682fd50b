/*
 * Turns byte counts and fractions into short labels, draws a random query number, splits the
 * version list into lines, checks that its first line is a four-part version, and maps each list
 * entry to a server address and a folder under the program folder. Only FreshQueryNumber keeps
 * state, its generator.
 */
#include "modFunction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace updater {

namespace {

// x = numerator / 1024 written with one decimal, rounded half away from zero, thousands grouped when asked.
std::string OneDecimal(std::int64_t numerator, bool group) {
    // Adding half the divisor rounds to the nearest tenth, halves up: 1536 gives (30720 + 1024) /
    // 2048 = 15, shown as 1.5.
    const std::int64_t tenths = (numerator * 10 * 2 + 1024) / (2 * 1024);  // numerator >= 0 here
    std::string whole = std::to_string(tenths / 10);
    if (group) {
        for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3) whole.insert(pos, ",");
    }
    return whole + "." + std::to_string(tenths % 10);
}

std::string RemoveEveryPointZero(std::string text) {
    for (auto pos = text.find(".0"); pos != std::string::npos; pos = text.find(".0", pos)) text.erase(pos, 2);
    return text;
}

}  // namespace

// Bytes below 1024 (negatives included), whole truncated kilobytes below 1 MiB, one-decimal
// megabytes below 512 MiB, else gigabytes from whole megabytes: 1572864 gives 1536, then 1.5M;
// 1048576 gives 1.0, trimmed to 1M, since every ".0" is removed, not only a trailing one.
std::string FormatSize(std::int32_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + "b";
    if (bytes < 1048576) return std::to_string(bytes / 1024) + "k";
    if (bytes < 536870912) return RemoveEveryPointZero(OneDecimal(bytes / 1024, false)) + "M";
    return RemoveEveryPointZero(OneDecimal(bytes / 1048576, true)) + "G";
}

std::string PercentText(float fraction) {
    // Round on the float's own 7 significant digits, as a decimal, so 0.285 gives 29% and not 28%.
    if (!std::isfinite(fraction)) return "0%";
    char buffer[32];
    // The %.6e text reads d.dddddde±XX: the digits at 0 and 2 to 7 form the mantissa and the
    // exponent starts at 9. For 0.285f it is 2.850000e-01, shift -5, and 2850000 / 100000 = 28
    // with a remainder of one half, rounded up to 29.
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
        // Shifts of -18 or less would overflow the divisor, so such values stay at 0%.
        std::int64_t divisor = 1;
        for (int i = 0; i < -shift; ++i) divisor *= 10;
        percent = mantissa / divisor + ((mantissa % divisor) * 2 >= divisor ? 1 : 0);
    }
    // A value that rounds to 0 shows 0%, never -0%.
    const bool negative = fraction < 0 && percent != 0;
    return (negative ? "-" : "") + std::to_string(percent) + "%";
}

std::string ProgressText(float fraction, std::int32_t total) {
    return PercentText(fraction) + " of " + FormatSize(total);
}

int QueryNumber(double r) {
    // Maps r in [0, 1) onto 1 to 9999: 0.5 gives floor(5000.5) = 5000.
    const int n = static_cast<int>(std::floor(9999.0 * r + 1.0));
    return n < 1 ? 1 : (n > 9999 ? 9999 : n);
}

int FreshQueryNumber() {
    static std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return QueryNumber(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Empty pieces are kept and the result is never empty: "a\r\n\r\nb" gives a, an empty piece,
    // and b.
    for (auto pos = text.find(separator); pos != std::string::npos; pos = text.find(separator, start)) {
        pieces.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> SplitVersionList(std::string text) {
    for (char& c : text) {
        // Lines split only at CRLF; a lone LF stays inside a line.
        if (c == '\\') c = '/';
    }
    return SplitAt(text, "\r\n");
}

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool LooksLikeVersion(const std::string& text) {
    const auto parts = SplitAt(TrimSpaces(text), ".");
    if (parts.size() != 4) return false;
    for (const auto& part : parts) {
        // Each part needs a digit after an optional minus: 1.2.-3.4 passes, 1..2.3 fails.
        const std::size_t digits = !part.empty() && part.front() == '-' ? 1 : 0;
        if (part.size() == digits) return false;
        for (std::size_t i = digits; i < part.size(); ++i) {
            if (part[i] < '0' || part[i] > '9') return false;
        }
    }
    return true;
}

bool IsVersionList(const std::vector<std::string>& lines) {
    if (lines.empty() || !LooksLikeVersion(lines.front())) return false;
    // At least one later line must be non-empty, so a list naming no file fails.
    return std::any_of(lines.begin() + 1, lines.end(), [](const std::string& line) { return !line.empty(); });
}

bool SameVersion(const std::string& listed, const std::string& installed) {
    return TrimSpaces(listed) == TrimSpaces(installed);
}

std::string SourceAddress(const std::string& portalBase, const std::string& entry) {
    return portalBase + "/soft/Velquist/" + entry;
}

std::string EntryFolderPart(const std::string& entry) {
    // a/b/c.dll gives folder a/b and name c.dll; without a slash the folder part is empty.
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash);
}

std::string EntryFileName(const std::string& entry) {
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

std::string TargetFolder(const std::string& programFolder, const std::string& entry) {
    if (entry.find('/') == std::string::npos) return programFolder;
    return programFolder + "/" + EntryFolderPart(entry);
}

}  // namespace updater
