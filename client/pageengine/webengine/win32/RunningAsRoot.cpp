#include "WebEngineEnvironment.h"

namespace velquist {

// Windows has no root user and its Chromium sandbox works for administrators.
bool runningAsRoot() { return false; }

}  // namespace velquist
