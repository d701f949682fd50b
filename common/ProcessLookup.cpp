#include "ProcessLookup.h"

#include "AsciiText.h"

namespace velquist {

namespace {

bool NamesMatch(const std::string& name, const std::string& wanted, NameCompare compare) {
    if (compare == NameCompare::Exact) return name == wanted;
    return EqualsIgnoreAsciiCase(name, wanted);
}

}  // namespace

platform::ProcessHandle FindProcess(const std::string& imageName, NameCompare compare) {
    // The snapshot is closed when it goes out of scope, whatever the search found.
    std::optional<platform::ProcessSnapshot> snapshot = platform::ProcessSnapshot::Take();
    if (!snapshot) return {};
    platform::ProcessEntry entry;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry)) {
        if (NamesMatch(entry.exeName, imageName, compare)) {
            // Only the first match counts, whether or not it can be opened.
            return platform::ProcessHandle::OpenForTerminate(entry.pid);
        }
    }
    return {};
}

}  // namespace velquist
