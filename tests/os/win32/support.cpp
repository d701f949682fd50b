#include "support.h"

#include <windows.h>

namespace ostest {

std::string ExeSuffix() { return ".exe"; }

fs::path SelfFolder() {
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return fs::path(std::wstring(buffer, n)).parent_path();
}

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
}

}  // namespace ostest
