#include "FreedMemory.h"

#include "LogCategories.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velquist {

void returnFreedMemory() {
#if defined(__GLIBC__)
    // Keeps no pad at the top of the heap: the next allocation asks the system again.
    const bool returned = malloc_trim(0) != 0;
    qCDebug(lcBrowser) << "freed memory handed back to the system:" << returned;
#endif
}

}  // namespace velquist
