#include "RolloutGroup.h"

#include <random>
#include <string>

#include "AsciiText.h"
#include "ConfigFile.h"
#include "FailureTrace.h"
#include "ProgramPaths.h"

namespace velquist {

namespace {

constexpr const char* kSection = "Config";
constexpr const char* kKey = "RolloutGroup";
// The groups of RolloutStage.h: one per percent of the share.
constexpr int kGroups = 100;

}  // namespace

std::optional<int> RolloutGroup::stored() {
    const auto value = ParseInteger(ReadIni(kSection, kKey, ConfigIniPath()), 0, kGroups - 1);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> RolloutGroup::get() {
    if (const auto group = stored()) return group;
    std::random_device source;
    std::uniform_int_distribution<int> draw(0, kGroups - 1);
    const int group = draw(source);
    WriteConfigIni(kSection, kKey, std::to_string(group));
    if (stored() != group) {
        trace::Report(trace::Area::Settings, "the rollout group could not be stored in " + ConfigIniPath());
        return std::nullopt;
    }
    return group;
}

}  // namespace velquist
