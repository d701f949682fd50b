#pragma once

namespace updater {

// A download passes megabytes a second through buffers of a megabyte or so that are made and freed over
// and over. Where the C library hands such blocks back to the system at once (glibc), every new one costs
// page faults on its first write; this keeps freed blocks for reuse. Elsewhere it does nothing. Call once,
// early in main().
void keepDownloadBuffersForReuse();

}  // namespace updater
