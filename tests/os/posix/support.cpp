#include "support.h"

namespace ostest {

std::string ExeSuffix() { return ""; }

fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

}  // namespace ostest
