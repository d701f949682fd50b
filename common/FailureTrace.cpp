/*
 * Keeps one process-wide sink in a function-local static and forwards each report to it while a
 * sink is set.
 */
#include "FailureTrace.h"

namespace velquist::trace {

namespace {

Sink& CurrentSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }

void Report(Area area, const std::string& message) {
    if (const Sink& sink = CurrentSink()) sink(area, message);
}

}  // namespace velquist::trace
