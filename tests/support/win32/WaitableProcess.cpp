/*
 * Starts a program with CreateProcessW in the test's environment and hands its process handle and
 * id to a platform process handle.
 */
#include "WaitableProcess.h"

#include <windows.h>

#include "platform/win32/textconv.h"

platform::ProcessHandle StartWaitable(const std::string& program, const std::vector<std::string>& args) {
    // Each part is wrapped in quotes as it is, with no escaping of quotes or backslashes inside
    // it.
    std::wstring commandLine = L"\"" + platform::win::Widen(program) + L"\"";
    for (const std::string& arg : args) commandLine += L" \"" + platform::win::Widen(arg) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return {};
    ::CloseHandle(info.hThread);
    return platform::AdoptProcessHandle(reinterpret_cast<std::intptr_t>(info.hProcess), info.dwProcessId);
}
