#pragma once

namespace velquist {

// Called by main() before the QApplication exists: Chromium refuses to start its sandbox as root, so the
// sandbox is switched off for a root process only (--no-sandbox). Also keeps the engine's start-up
// parameter list, its own log lines and the pages' console messages off the console.
void prepareWebEngineEnvironment();
// The decision itself, given whether the process runs as root.
void prepareWebEngineEnvironment(bool runningAsRoot);

// True when the process runs with root's effective user id (never on Windows).
bool runningAsRoot();

}  // namespace velquist
