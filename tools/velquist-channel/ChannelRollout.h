#pragma once
#include <string>

// `velquist-channel rollout` and `halt`: the share of installs the channel's release is offered to,
// changed later by replacing the stage file (RolloutStage.h) in one rename. The release's files, the list
// and the indexes stay as they are; one publisher at a time (ChannelLock.h).
namespace signer {

struct RolloutResult {
    std::string error;    // when not empty, why the stage was not changed
    std::string version;  // the release the stage names
};

// Offers the release the channel serves to `share` percent of the installs (0 halts it).
RolloutResult SetRolloutShare(const std::string& channelFolder, int share);

}  // namespace signer
