/*
 * Gives the POSIX answers the shared test support asks for: no executable suffix, the test
 * binary's folder through /proc/self/exe, UTF-8 paths taken as they are, folder listings, and
 * executable copies of the helper program.
 */
#include "support.h"

namespace ostest {

std::string ExeSuffix() { return ""; }

fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

fs::path AnyLengthPath(const std::string& path) { return U8(path); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(U8(folder)))
        names.push_back(Str(entry.path().filename()));
    return names;
}

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
    // The owner gets read, write and execute, while group and others get execute only, so the
    // copied helper can be started.
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

}  // namespace ostest
