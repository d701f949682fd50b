#include <malloc.h>

#include "DownloadMemory.h"

namespace updater {

void keepDownloadBuffersForReuse() {
    // Blocks up to 32 MiB come from the heap (the network layer's are a megabyte or so), and freed heap
    // stays with the process up to 128 MiB; the download itself holds a few megabytes at most.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

}  // namespace updater
