#include "support.h"

#include <windows.h>

#include <cstdlib>
#include <random>

namespace ostest {

std::string ExeSuffix() { return ".exe"; }

fs::path SelfFolder() {
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return fs::path(std::wstring(buffer, n)).parent_path();
}

void SetEnv(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
void UnsetEnv(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

TempDir::TempDir() {
    std::random_device random;
    for (;;) {
        path_ = fs::temp_directory_path() / ("vq-os-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                             std::to_string(random() % 1000000));
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::optional<Child> Child::Start(const fs::path& program, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
    for (const auto& [k, v] : env) SetEnv(k, v);
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::string& a : args) commandLine += L" \"" + U8(a).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL ok = ::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &info);
    if (!ok) return std::nullopt;
    ::CloseHandle(info.hThread);
    Child child;
    child.pid_ = info.dwProcessId;
    child.handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    return child;
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), out_(other.out_), done_(other.done_) {
    other.pid_ = 0;
    other.handle_ = -1;
    other.done_ = true;
}

Child::~Child() {
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (handle_ != -1 && !done_) {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, 5000);
    }
    if (handle_ != -1) ::CloseHandle(process);
}

std::string Child::ReadLine() { return {}; }

std::optional<ExitInfo> Child::Wait(int timeoutMs) {
    if (done_ || handle_ == -1) return std::nullopt;
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    done_ = true;
    return ExitInfo{false, static_cast<int>(code)};
}

void CopyHelper(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(HelperPath(), to, fs::copy_options::overwrite_existing);
}

}  // namespace ostest
