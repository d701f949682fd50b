#include "VersionOrder.h"

#include <algorithm>

#include "AsciiText.h"

namespace updater {

namespace {

std::optional<std::uint32_t> PartNumber(const std::string& part) {
    const bool negative = !part.empty() && part.front() == '-';
    const std::string digits = negative ? part.substr(1) : part;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (negative) {
        if (value == 0 || value > 32768) return std::nullopt;
        return static_cast<std::uint32_t>(65536 - value);
    }
    if (value > 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::vector<std::uint32_t>> VersionNumbers(const std::string& text) {
    const std::string trimmed(velquist::TrimSpaces(text));
    if (trimmed.empty()) return std::nullopt;
    std::vector<std::uint32_t> numbers;
    for (const std::string& part : velquist::SplitAt(trimmed, ".")) {
        const auto number = PartNumber(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

VersionOrder CompareVersions(const std::string& listed, const std::string& installed) {
    const auto a = VersionNumbers(listed);
    const auto b = VersionNumbers(installed);
    if (!a || !b) return VersionOrder::Unknown;
    const std::size_t parts = std::max(a->size(), b->size());
    for (std::size_t i = 0; i < parts; ++i) {
        const std::uint32_t x = i < a->size() ? (*a)[i] : 0;
        const std::uint32_t y = i < b->size() ? (*b)[i] : 0;
        if (x != y) return x < y ? VersionOrder::Lower : VersionOrder::Higher;
    }
    return VersionOrder::Same;
}

}  // namespace updater
