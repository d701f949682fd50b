#include <unistd.h>

#include "WebEngineEnvironment.h"

namespace velquist {

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace velquist
