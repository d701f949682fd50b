#include "RolloutStage.h"

#include "AsciiText.h"
#include "ReleaseManifest.h"
#include "VersionOrder.h"

namespace updater {

namespace {

constexpr std::string_view kStageHeader = "velquist-stage 1\n";
constexpr std::size_t kMaxStageBytes = 4096;

// The value of the line `key SP value LF` at `at`, moving `at` past it.
std::optional<std::string_view> TakeLine(std::string_view bytes, std::size_t& at, std::string_view key) {
    const auto end = bytes.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line.remove_prefix(key.size());
    if (line.empty()) return line;
    if (line.front() != ' ') return std::nullopt;
    return line.substr(1);
}

}  // namespace

std::optional<RolloutStage> ParseRolloutStage(std::string_view bytes) {
    if (bytes.size() > kMaxStageBytes || bytes.substr(0, kStageHeader.size()) != kStageHeader)
        return std::nullopt;
    std::size_t at = kStageHeader.size();
    const auto version = TakeLine(bytes, at, "version");
    const auto share = TakeLine(bytes, at, "share");
    const auto end = TakeLine(bytes, at, "end");
    if (!version || !share || !end || !end->empty() || at != bytes.size()) return std::nullopt;
    const auto percent = velquist::ParseInteger(*share, 0, 100);
    if (!percent || !ManifestValueProblem(*version).empty() || !VersionNumbers(std::string(*version)))
        return std::nullopt;
    return RolloutStage{std::string(*version), static_cast<int>(*percent)};
}

std::string FormatRolloutStage(const RolloutStage& stage) {
    return std::string(kStageHeader) + "version " + stage.version + "\nshare " + std::to_string(stage.share) +
           "\nend\n";
}

bool StageOffers(const std::optional<RolloutStage>& stage, const std::string& listVersion, int group) {
    if (!stage || stage->version != listVersion) return true;
    return group >= 0 && group < stage->share;
}

}  // namespace updater
