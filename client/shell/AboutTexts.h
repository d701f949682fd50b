#pragma once
#include <QString>

namespace velquist {

// major.minor.0.revision + "版", each number in decimal without leading zeros.
QString versionText(int major, int minor, int revision);
// The version text of this build.
QString ownVersionText();

// The short user agreement: five lines joined by CR LF, with no break after the last.
QString agreementText();

}  // namespace velquist
