#include <unistd.h>

#include "WebEngineEnvironment.h"

namespace velquist {

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace velquist
