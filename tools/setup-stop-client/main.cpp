// setup-stop-client <program folder>: ends the client and the updater that run from that folder for this
// user, before the setup replaces or removes the folder's files. The setup carries it in its own temporary
// folder; it is never installed. Exit code 0: nothing of the folder runs; 1: a program could not be ended;
// 2: wrong arguments, or the processes cannot be listed. It prints nothing: the setup tells the user.
#include "StopClients.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || argv[1][0] == L'\0') return 2;
    switch (setup::StopProgramsIn(argv[1])) {
        case setup::StopResult::NoneRunning:
            return 0;
        case setup::StopResult::StillRunning:
            return 1;
        case setup::StopResult::Failed:
            break;
    }
    return 2;
}
