#include "ClientMain.h"

int main(int argc, char** argv) { return velquist::clientMain(argc, argv); }
