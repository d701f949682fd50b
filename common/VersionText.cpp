/*
 * Formats version numbers as four dotted decimals.
 */
#include "VersionText.h"

#include "velquist/BuildConfig.h"

namespace velquist {

std::string DottedVersion(int major, int minor, int build, int revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
           std::to_string(revision);
}

std::string BuildVersion() {
    return DottedVersion(build::kVersionMajor, build::kVersionMinor, 0, build::kVersionRevision);
}

}  // namespace velquist
