/*
 * Entry point: passes the arguments to updater::updaterMain and returns its result.
 */
#include "UpdaterMain.h"

int main(int argc, char* argv[]) { return updater::updaterMain(argc, argv); }
