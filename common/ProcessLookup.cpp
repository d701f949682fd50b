#include "ProcessLookup.h"

#include "AsciiText.h"
#include "platform/paths.h"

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

std::optional<std::vector<platform::ProcessHandle>> FindProgramInFolder(const std::string& folder,
                                                                        const std::string& imageName) {
    const std::string canonical = platform::CanonicalPath(folder);
    if (canonical.empty()) return std::nullopt;
    const std::string image = canonical + platform::PathSeparator() + imageName;
    std::optional<platform::ProcessSnapshot> snapshot = platform::ProcessSnapshot::Take();
    if (!snapshot) return std::nullopt;
    std::vector<platform::ProcessHandle> found;
    platform::ProcessEntry entry;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry)) {
        // The name is a cheap first sieve; the opened process's own image path and user decide, read through
        // the one handle that would end it, so a reused process id cannot stand in for it.
        if (!EqualsIgnoreAsciiCase(entry.exeName, imageName)) continue;
        platform::ProcessHandle process = platform::ProcessHandle::OpenForTerminate(entry.pid);
        if (process && process.IsCurrentUsersOwn() && platform::SamePath(process.ImagePath(), image))
            found.push_back(std::move(process));
    }
    return found;
}

}  // namespace velquist
