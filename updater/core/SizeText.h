#pragma once

#include <cstdint>
#include <string>

// The updater's size and progress texts. Pure functions; nothing throws.

namespace updater {

// A short size text: "1023b", "1k", "1.5M", "0.5G" (decimals rounded half away from zero, ".0" removed).
std::string FormatSize(std::int32_t bytes);

// The progress status: the fraction as a whole percentage, " of ", the size text ("46% of 1.5M").
std::string ProgressText(float fraction, std::int32_t total);

// The fraction as a whole percentage with "%", rounded half away from zero on its 7 significant digits.
std::string PercentText(float fraction);

}  // namespace updater
