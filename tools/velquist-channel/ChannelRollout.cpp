#include "ChannelRollout.h"

#include "ChannelFolder.h"
#include "ChannelLock.h"
#include "ChannelSigner.h"
#include "RolloutStage.h"
#include "VersionList.h"

namespace signer {

RolloutResult SetRolloutShare(const std::string& channelFolder, int share) {
    RolloutResult result;
    if (share < 0 || share > 100) {
        result.error = "the share is not a percent from 0 to 100";
        return result;
    }
    ChannelFolder channel(channelFolder);
    const auto list = ReadWholeFile(channel.Path(kListName));
    const auto lines = updater::SplitVersionList(list.value_or(""));
    if (!list || !updater::IsVersionList(lines)) {
        result.error = "the channel " + channelFolder + " has no version list: publish a release first";
        return result;
    }
    std::string error;
    const auto lock = ChannelLock::Take(channel.Records() + "/lock", &error);
    if (!lock) {
        result.error = "the channel " + channelFolder + " is busy: " + error;
        return result;
    }
    result.version = lines[0];
    if (!channel.Prepare(&error) ||
        !channel.Stage(ChannelFolder::Group::Indexes, updater::kRolloutStageName,
                       updater::FormatRolloutStage({lines[0], share}), &error) ||
        !channel.PutInPlace(&error))
        result.error = error;
    return result;
}

}  // namespace signer
