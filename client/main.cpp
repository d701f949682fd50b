#include "Main.h"

int main(int argc, char** argv) { return velquist::Main(argc, argv); }
