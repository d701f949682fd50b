#pragma once

#include "InstanceChannel.h"
#include "UpdateSession.h"

namespace updater {

// What an ordinary start may do to the program folder, from its claim of the updater's instance mark.
FolderClaim FolderClaimFor(velquist::InstanceChannel::Claim claim);

// The updater's entry procedure. It reads no command line, but for the one start it makes itself: an
// elevated copy is started with "--elevated-for <process id>" naming the updater that waits for it.
int updaterMain(int argc, char* argv[]);

}  // namespace updater
