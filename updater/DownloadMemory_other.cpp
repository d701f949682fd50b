#include "DownloadMemory.h"

namespace updater {

void keepDownloadBuffersForReuse() {}

}  // namespace updater
