#pragma once

namespace updater {

// The updater's entry procedure. It reads no command line, but for the one start it makes itself: an
// elevated copy is started with "--elevated-for <process id>" naming the updater that waits for it.
int updaterMain(int argc, char* argv[]);

}  // namespace updater
