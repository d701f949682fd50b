#pragma once
#include <QString>

namespace velquist {

// The portal's base address (a build setting) followed by path, which starts with "/" or is empty.
QString portalAddress(const char* path);

}  // namespace velquist
