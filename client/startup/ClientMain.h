#pragma once

namespace velquist {

// The client's entry procedure; returns the process exit code.
int clientMain(int argc, char** argv);

}  // namespace velquist
