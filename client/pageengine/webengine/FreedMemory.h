#pragma once

namespace velquist {

// Hands the free pages at the top and in the middle of the program's heap back to the system. The C
// library keeps memory the program has freed for its next allocations; after a page has been discarded
// (or a window with a page closed) the browser's part of the program has freed tens of megabytes it will
// not need again while the window stays hidden. Does nothing where the C library offers no such call.
void returnFreedMemory();

}  // namespace velquist
