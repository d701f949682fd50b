/*
 * Starts a program with CreateProcessW, quoting each argument so the child's C runtime splits them
 * back unchanged, and sets env's variables in a copy of the test's environment. The process handle
 * serves Wait and Kill; no output is captured, so ReadLine has nothing to read.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cwchar>

#include "TestFiles.h"

namespace {

// Quotes one argument by the rules the C runtime uses to split a command line.
std::wstring Quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// The test's environment with env's variables set over it, as the block CreateProcessW takes; the test's
// own environment stays as it is.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& env) {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    // The block is a run of NUL-terminated strings ending in an empty one; each is copied unless
    // env names it.
    for (const wchar_t* item = strings; item != nullptr && *item != L'\0'; item += std::wcslen(item) + 1) {
        const std::wstring text(item);
        bool replaced = false;
        for (const auto& [k, v] : env) {
            const std::wstring prefix = U8(k).wstring() + L"=";
            // Names compare ordinally and without case, as Windows treats variable names.
            replaced = replaced ||
                       ::CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
        }
        if (!replaced) block += text + L'\0';
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
    for (const auto& [k, v] : env) block += U8(k).wstring() + L"=" + U8(v).wstring() + L'\0';
    // The second NUL ends the block.
    block += L'\0';
    return block;
}

}  // namespace

std::optional<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::pair<std::string, std::string>>& env) {
    std::wstring commandLine = Quote(program.wstring());
    for (const std::string& a : args) commandLine += L" " + Quote(U8(a).wstring());
    std::wstring environment;
    if (!env.empty()) environment = EnvironmentBlock(env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // commandLine is passed as a writable buffer, which CreateProcessW requires; a null
    // environment makes the child inherit the test's.
    BOOL ok = ::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_UNICODE_ENVIRONMENT, env.empty() ? nullptr : environment.data(),
                               nullptr, &startup, &info);
    if (!ok) return std::nullopt;
    ::CloseHandle(info.hThread);
    ChildProcess child;
    child.pid_ = info.dwProcessId;
    child.handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), handle_(other.handle_), out_(other.out_), done_(other.done_) {
    other.pid_ = 0;
    other.handle_ = -1;
    other.done_ = true;
}

ChildProcess::~ChildProcess() {
    Kill();
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string ChildProcess::ReadLine() { return {}; }

std::optional<ExitInfo> ChildProcess::Wait(int timeoutMs) {
    if (done_ || handle_ == -1) return std::nullopt;
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    // Anything but the process's exit, such as a timeout, returns nothing and leaves done_ unset.
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    done_ = true;
    return ExitInfo{false, static_cast<int>(code)};
}

void ChildProcess::Kill() {
    if (done_ || handle_ == -1) return;
    // Terminates with exit code 1 and waits until the process is gone before done_ is set.
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
    done_ = true;
}
