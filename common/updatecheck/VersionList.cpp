#include "VersionList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "AsciiText.h"

namespace updater {

int QueryNumber(double r) {
    const int n = static_cast<int>(std::floor(9999.0 * r + 1.0));
    return n < 1 ? 1 : (n > 9999 ? 9999 : n);
}

int FreshQueryNumber() {
    static std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return QueryNumber(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
}

std::vector<std::string> SplitVersionList(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return velquist::SplitAt(text, "\r\n");
}

bool LooksLikeVersion(const std::string& text) {
    const auto parts = velquist::SplitAt(std::string(velquist::TrimSpaces(text)), ".");
    if (parts.size() != 4) return false;
    for (const auto& part : parts) {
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
    return std::any_of(lines.begin() + 1, lines.end(), [](const std::string& line) { return !line.empty(); });
}

bool SameVersion(const std::string& listed, const std::string& installed) {
    return velquist::TrimSpaces(listed) == velquist::TrimSpaces(installed);
}

}  // namespace updater
