#pragma once
#include <optional>
#include <string>
#include <string_view>

// The stage of a release's rollout, a small file beside the version list that the owner's tool replaces in
// one rename: which release it stages and the share of installs, in percent, that are offered it (0 after a
// halt). Each install draws its group number, 0 to 99, once; it is offered the staged release while its
// number is below the share. Only the client's scheduled check follows the stage; the updater the member
// starts is always offered the list's release, and so is every updater that does not know this file.
//
//   velquist-stage 1 LF
//   version SP <the staged release, line 0 of the list> LF
//   share SP <0 to 100> LF
//   end LF
//
// A file that is cut, garbage, or stages another release than the list's counts as no stage: the release
// is offered to all. Plain values; nothing throws.
namespace updater {

inline constexpr const char* kRolloutStageName = "Velquist_ver.stage";
inline constexpr int kRolloutGroups = 100;

struct RolloutStage {
    std::string version;
    int share = 100;  // percent of the installs, 0 to 100
};

// The stage in `bytes`, or nothing when they are no stage file.
std::optional<RolloutStage> ParseRolloutStage(std::string_view bytes);

// The stage file's one spelling.
std::string FormatRolloutStage(const RolloutStage& stage);

// Whether an install in `group` (0 to 99) is offered the list's release `listVersion` under `stage`.
bool StageOffers(const std::optional<RolloutStage>& stage, const std::string& listVersion, int group);

}  // namespace updater
