#include "PortalAddress.h"

#include "velquist/BuildConfig.h"

namespace velquist {

QString portalAddress(const char* path) {
    return QString::fromUtf8(build::kPortalBase) + QString::fromUtf8(path);
}

}  // namespace velquist
