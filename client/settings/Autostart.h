#pragma once
#include <string>

// The client's autostart entry: the value "Velquist" of the Run key, as text. It owns the key's path, the
// value's type and the commands the entry holds. Failures leave a trace in the autostart area
// (FailureTrace.h) and nothing else.
namespace velquist {

class Autostart {
public:
    // The command the first run registers: the executable's path.
    static std::string firstRunCommand();
    // The command the tray menu registers: the executable's path, quoted, then "/start".
    static std::string menuCommand();

    // Writes the entry machine-wide where that key may be written (a per-user entry left from earlier then
    // goes), otherwise for the current user alone. True when one of them holds it.
    static bool enable(const std::string& command);
    // Removes the entry wherever it is; true when no key that can be opened holds it any more.
    static bool disable();
    // True when the machine-wide or the per-user key holds the entry.
    static bool isEnabled();
};

}  // namespace velquist
