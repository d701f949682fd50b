#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelSigner.h"

// `velquist-channel publish`: makes a release's update channel from its program folder. The channel keeps
// the files of its last releases (by content, in .velquist-channel/ inside the channel folder) so that it
// can list what differs from any of them and make binary patches from each one's copy; what it serves
// stays plain static files:
//   Velquist_ver.ini          the version list: the version, then every file that differs from a kept release
//   Velquist_ver.manifest     size and SHA-256 of each listed file (ReleaseManifest.h); .sig when signed
//   Velquist_ver.files        size and SHA-256 of every file of the release (ReleaseFiles.h); .sig when
//   signed Velquist_ver.patches      the patch index (PatchIndex.h), .sig when signed;
//   patches/<source>-<target>.zst <entry>                   every file of the release under its entry name
//   Velquist_ver.notes        the notes of every kept release that has them (ReleaseNotes.h); .sig when
//   signed Velquist_ver.stage        the rollout's stage (RolloutStage.h), when the release is staged
// One publisher at a time (ChannelLock.h). Everything new is made first in the channel's staging folder;
// then it is renamed into place in one quick run: files and patches, the indexes, the manifest and the
// signatures, the list last, then the channel's own records (ChannelFolder.h). Every write that would not
// change a file is left out, so publishing the same folder again changes nothing.
namespace signer {

inline constexpr int kDefaultKeptReleases = 5;

struct PublishRequest {
    std::string programFolder;
    std::string channelFolder;
    const SecretKey* key = nullptr;  // signs the manifest and the two indexes when set
    int keep = 0;                    // releases the channel keeps; 0: what it remembers, else 5
};

// What the owner says of the release beside its files.
struct ReleaseSteering {
    // The release's notes (ReleaseNotes.h), served for every kept release that has them; nothing keeps
    // what an earlier publish of the same version said.
    std::optional<std::string> notes;
    // The share of installs, in percent, the release is offered to (RolloutStage.h); nothing offers it to
    // all, and clears the stage of an earlier release.
    std::optional<int> rollout;
};

struct PublishResult {
    // When not empty, this says why the release was not published: the channel serves the release it served
    // before (a failure while renaming into place may leave part of the new files under the old list; the
    // next publish completes the release).
    std::string error;
    std::string version;
    std::vector<std::string> listed;  // the list's entries
    int patches = 0;                  // patches in the index
    int written = 0;                  // files written or removed in the channel folder
};

PublishResult Publish(const PublishRequest& request, const ReleaseSteering& steering = {});

// What a publish is about to do to a file of the channel folder: make its new bytes in the staging folder,
// put them in place under its name, or remove it.
enum class PublishStep { Make, Put, Remove };

// Called with the step and the file's name in the channel folder before each change. Tests stop the
// process there to prove that every stop leaves a channel that clients can use.
void SetPublishStepHookForTesting(std::function<void(PublishStep step, const std::string& name)> hook);

}  // namespace signer
