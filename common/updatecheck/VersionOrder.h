#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Ordering version texts as numbers, part by part. Signed updates use it to refuse an older version than
// the installed one; the wizard's own check compares texts only. Plain values; nothing throws.
namespace updater {

// The numbers of a version text such as "2026.12.0.7" (spaces at both ends ignored): decimal parts joined
// by ".", each below 2^32. A part written negative (-32768 to -1) is a 16-bit word above 32767 as the
// version reader shows it, and counts as that word. Nothing when the text is no such version ("未知").
std::optional<std::vector<std::uint32_t>> VersionNumbers(const std::string& text);

enum class VersionOrder { Lower, Same, Higher, Unknown };

// Where `listed` stands against `installed`, part by part, missing parts counting as 0 (1.2 = 1.2.0.0).
// Unknown when either is no version text.
VersionOrder CompareVersions(const std::string& listed, const std::string& installed);

}  // namespace updater
