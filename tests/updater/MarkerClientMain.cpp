// Stands in for the client that Finish starts: adds the number of its arguments to "started" beside
// itself, and the process id of the process that started it to "parent" (a line each start), and ends. Built
// for both systems, so that the tests see the start the same way on each.
#include <fstream>
#include <optional>
#include <string>

#include "platform/process.h"

int main(int argc, char* argv[]) {
    std::string self = argv[0];
    const auto slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    std::ofstream(folder + "/started", std::ios::app) << argc - 1 << '\n';
    std::uint32_t parent = 0;
    std::optional<platform::ProcessSnapshot> snapshot = platform::ProcessSnapshot::Take();
    platform::ProcessEntry entry;
    for (bool more = snapshot && snapshot->First(entry); more; more = snapshot->Next(entry))
        if (entry.pid == platform::CurrentProcessId()) parent = entry.parentPid;
    std::ofstream(folder + "/parent", std::ios::app) << parent << '\n';
    return 0;
}
