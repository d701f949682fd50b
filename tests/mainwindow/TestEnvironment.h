#pragma once
#include <QString>

namespace velquist::test {

// Points HOME and the XDG folders at a fresh temporary folder, selects the offscreen platform and the
// engine's environment. Call before the QApplication exists; the folder is removed by RemoveEnvironment.
void PrepareEnvironment();
void RemoveEnvironment();

// Drops the offscreen platform's notes about requests it cannot carry out. Call once the test runs (the
// test library installs its own message handler when it starts).
void QuietPlatformWarnings();

// The temporary root made by PrepareEnvironment.
QString EnvironmentRoot();

}  // namespace velquist::test
