#pragma once

namespace velquist {

// Called by main() before the QApplication exists: Chromium refuses to start its sandbox as root, so the
// sandbox is switched off for a root process only (--no-sandbox). Also keeps the engine's start-up
// parameter list, its own log lines and the pages' console messages off the console.
void prepareWebEngineEnvironment();
// The decision itself, given whether the process runs as root.
void prepareWebEngineEnvironment(bool runningAsRoot);

// Whether the build reads the engine's debugging and flag variables from the environment.
enum class EngineBuild { Shipped, Debug };
// What prepareWebEngineEnvironment() does, as the given build would.
void prepareWebEngineEnvironment(EngineBuild build);
// The build this program is (a release configuration is Shipped).
EngineBuild thisEngineBuild();
// A shipped build removes the variables that open a debugging port or pass the engine its own flags
// (QTWEBENGINE_REMOTE_DEBUGGING, QTWEBENGINE_CHROMIUM_FLAGS and the like) before the engine reads them;
// Debug builds and tests keep them.
void dropEngineDebugEnvironment(EngineBuild build);

// True when the process runs with root's effective user id (never on Windows).
bool runningAsRoot();

}  // namespace velquist
