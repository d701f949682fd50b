#include "ProgramNames.h"

#include "platform/paths.h"

namespace velquist {

std::string ClientExeName() { return "Velquist" + std::string(platform::ExeSuffix()); }

std::string UpdaterExeName() { return "update" + std::string(platform::ExeSuffix()); }

}  // namespace velquist
