#pragma once
#include <string>

// Version numbers as the programs write them. Plain values; nothing fails.
namespace velquist {

// "major.minor.build.revision", each number in decimal as it is (a negative one keeps its "-").
std::string DottedVersion(int major, int minor, int build, int revision);

// This build's version, "major.minor.0.revision".
std::string BuildVersion();

}  // namespace velquist
