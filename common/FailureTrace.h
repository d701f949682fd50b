#pragma once
#include <functional>
#include <string>

// Failures that the programs deliberately keep from the user (settings, autostart, shortcuts, the
// hand-over, the browser's refusals, the updater) still leave a trace. The Qt-free code reports them
// here; the windowed programs install a sink that turns each report into a message of a logging category
// (velquist.settings, ...), off by default. Without a sink a report goes nowhere.
namespace velquist::trace {

enum class Area { Settings, Autostart, Shortcuts, Instance, Browser, Update };

using Sink = std::function<void(Area area, const std::string& message)>;

// Replaces the sink; an empty one drops reports. Set it once at start, before other threads run.
void SetSink(Sink sink);

// Hands message to the sink.
void Report(Area area, const std::string& message);

}  // namespace velquist::trace
