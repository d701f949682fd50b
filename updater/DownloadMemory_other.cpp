#include "DownloadMemory.h"

namespace updater {

void KeepDownloadBuffersForReuse() {}

}  // namespace updater
