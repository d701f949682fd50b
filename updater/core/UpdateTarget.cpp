/*
 * Gives the built-in portal base unless a test set a non-empty override; setting an empty one
 * returns to the built-in base.
 */
#include "UpdateTarget.h"

#include "velquist/BuildConfig.h"

namespace updater {

namespace {

std::string& PortalOverride() {
    static std::string base;
    return base;
}

}  // namespace

std::string PortalBase() {
    if (!PortalOverride().empty()) return PortalOverride();
    return velquist::build::kPortalBase;
}

void SetPortalBaseForTesting(const std::string& base) { PortalOverride() = base; }

}  // namespace updater
