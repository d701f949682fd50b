#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ChannelSigner.h"

// `velquist-channel publish`: makes a release's update channel from its program folder. The channel keeps
// the files of its last releases (by content, in .velquist-channel/ inside the channel folder) so that it
// can list what differs from any of them and make binary patches from each one's copy; what it serves
// stays plain static files:
//   Velquist_ver.ini          the version list: the version, then every file that differs from a kept release
//   Velquist_ver.manifest     size and SHA-256 of each listed file (ReleaseManifest.h); .sig when signed
//   Velquist_ver.patches      the patch index (PatchIndex.h); patches/<source>-<target>.zst the patches
//   <entry>                   every file of the release under its entry name
// New files and patches are written first, then the patch index, the manifest and its signature, then the
// list, each through a temporary file renamed into place; the channel's own records follow last. Every write
// that would not change a file is left out, so publishing the same folder again changes nothing.
namespace signer {

inline constexpr int kDefaultKeptReleases = 5;

struct PublishRequest {
    std::string programFolder;
    std::string channelFolder;
    const SecretKey* key = nullptr;  // signs the manifest when set
    int keep = 0;                    // releases the channel keeps; 0: what it remembers, else 5
};

struct PublishResult {
    std::string error;  // when not empty, the channel was left as it was, and this says why
    std::string version;
    std::vector<std::string> listed;  // the list's entries
    int patches = 0;                  // patches in the index
    int written = 0;                  // files written or removed in the channel folder
};

PublishResult Publish(const PublishRequest& request);

// Called with a path's name in the channel folder before each change to it. Tests stop the process there to
// prove that every stop leaves a channel that clients can use.
void SetPublishStepHookForTesting(std::function<void(const std::string& path)> hook);

}  // namespace signer
