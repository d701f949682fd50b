#include "ChannelRollout.h"

#include <filesystem>
#include <system_error>

#include "ChannelFolder.h"
#include "ChannelLock.h"
#include "ChannelSigner.h"
#include "RolloutStage.h"
#include "VersionList.h"

namespace signer {

namespace fs = std::filesystem;

RolloutResult SetRolloutShare(const std::string& channelFolder, int share) {
    RolloutResult result;
    if (share < 0 || share > 100) {
        result.error = "the share is not a percent from 0 to 100";
        return result;
    }
    ChannelFolder channel(channelFolder);
    const auto listLines = [&channel] {
        return updater::SplitVersionList(ReadWholeFile(channel.Path(kListName)).value_or(""));
    };
    const auto noList = [&result, &channelFolder] {
        result.error = "the channel " + channelFolder + " has no version list: publish a release first";
        return result;
    };
    if (!updater::IsVersionList(listLines())) return noList();
    std::string error;
    // A channel laid out by hand has no records yet: the lock lives there.
    std::error_code ec;
    const std::string records = channel.Records();
    fs::create_directories(fs::path(std::u8string(records.begin(), records.end())), ec);
    const auto lock = ChannelLock::Take(channel.Records() + "/lock", &error);
    if (!lock) {
        result.error = "the channel " + channelFolder + " is busy: " + error;
        return result;
    }
    // Read again under the lock: a publish that ended meanwhile has put up another release.
    const auto lines = listLines();
    if (!updater::IsVersionList(lines)) return noList();
    result.version = lines[0];
    if (!channel.Prepare(&error) ||
        !channel.Stage(ChannelFolder::Group::Indexes, updater::kRolloutStageName,
                       updater::FormatRolloutStage({lines[0], share}), &error) ||
        !channel.PutInPlace(&error))
        result.error = error;
    return result;
}

}  // namespace signer
