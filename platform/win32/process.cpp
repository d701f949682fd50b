// Processes through the toolhelp snapshot (ANSI records) and process handles.
#include "platform/process.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "handle.h"
#include "platform/paths.h"
#include "platform/win32/textconv.h"

// The ANSI process record: 296 bytes in a 32-bit program, 304 in a 64-bit one (its heap id is pointer
// sized); dwSize always carries this build's own size.
static_assert(sizeof(PROCESSENTRY32) == (sizeof(void*) == 8 ? 304 : 296), "the ANSI process record");

namespace platform {

namespace {

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The user's SID of a process's token, as bytes; empty when it cannot be read.
std::vector<unsigned char> UserSidOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const win::Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

}  // namespace

struct ProcessSnapshot::Impl {
    win::Handle snapshot;
    // One step through the snapshot (Process32First or Process32Next); false when there is no entry.
    bool Read(BOOL(WINAPI* step)(HANDLE, PROCESSENTRY32*), ProcessEntry& entry) const {
        PROCESSENTRY32 record{};
        record.dwSize = sizeof record;
        if (!step(snapshot.get(), &record)) return false;
        entry.pid = record.th32ProcessID;
        entry.parentPid = record.th32ParentProcessID;
        // The characters before the first zero of the 260-byte field.
        std::size_t length = strnlen(record.szExeFile, sizeof record.szExeFile);
        entry.exeName = win::FromAnsi(std::string_view(record.szExeFile, length));
        return true;
    }
};

ProcessSnapshot::ProcessSnapshot(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ProcessSnapshot::ProcessSnapshot(ProcessSnapshot&&) noexcept = default;

ProcessSnapshot& ProcessSnapshot::operator=(ProcessSnapshot&&) noexcept = default;

ProcessSnapshot::~ProcessSnapshot() = default;

std::optional<ProcessSnapshot> ProcessSnapshot::Take() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    impl->snapshot.Reset(snapshot);
    return ProcessSnapshot(std::move(impl));
}

bool ProcessSnapshot::First(ProcessEntry& entry) { return impl_ && impl_->Read(&::Process32First, entry); }

bool ProcessSnapshot::Next(ProcessEntry& entry) { return impl_ && impl_->Read(&::Process32Next, entry); }

ProcessHandle ProcessHandle::OpenForTerminate(std::uint32_t pid) {
    ProcessHandle h;
    // The terminate right decides. The right to wait is asked for along with it where it is granted, so that
    // WaitGone can tell when the process has ended; without it the handle still terminates.
    HANDLE process =
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, pid);
    if (!process) process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, TRUE, pid);
    if (!process) process = ::OpenProcess(PROCESS_TERMINATE, TRUE, pid);
    if (!process) return h;
    h.handle_ = reinterpret_cast<std::intptr_t>(process);
    h.pid_ = pid;
    return h;
}

void ProcessHandle::Close() {
    if (valid()) ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    pid_ = 0;
}

bool ProcessHandle::valid() const { return handle_ != -1 && handle_ != 0; }

bool ProcessHandle::Terminate(int graceMs) {
    if (!valid()) return false;
    // Exit code 0; the end itself follows shortly after the call.
    if (!::TerminateProcess(AsHandle(handle_), 0)) return false;
    WaitGone(graceMs);
    return true;
}

bool ProcessHandle::WaitGone(int timeoutMs) {
    if (!valid()) return true;
    return ::WaitForSingleObject(AsHandle(handle_), timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs)) ==
           WAIT_OBJECT_0;
}

std::string ProcessHandle::ImagePath() const {
    if (!valid()) return {};
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(AsHandle(handle_), 0, path.data(), &size)) return {};
    path.resize(size);
    return CanonicalPath(win::Narrow(path));
}

bool ProcessHandle::IsCurrentUsersOwn() const {
    if (!valid()) return false;
    DWORD theirSession = 0;
    DWORD ourSession = 0;
    if (!::ProcessIdToSessionId(::GetProcessId(AsHandle(handle_)), &theirSession) ||
        !::ProcessIdToSessionId(::GetCurrentProcessId(), &ourSession) || theirSession != ourSession)
        return false;
    const std::vector<unsigned char> theirs = UserSidOf(AsHandle(handle_));
    return !theirs.empty() && theirs == UserSidOf(::GetCurrentProcess());
}

std::optional<std::uint32_t> ProcessHandle::ExitCode() {
    if (exitCode_ || !valid()) return exitCode_;
    DWORD code = 0;
    if (::WaitForSingleObject(AsHandle(handle_), 0) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(AsHandle(handle_), &code))
        return std::nullopt;
    exitCode_ = code;
    return exitCode_;
}

ProcessHandle AdoptProcessHandle(std::intptr_t handle, std::uint32_t pid) {
    ProcessHandle h;
    h.handle_ = handle;
    h.pid_ = pid;
    return h;
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool CanStartElevated() { return true; }

ElevatedProcess StartElevated(const std::string& program, const std::string& parameters,
                              const std::string& folder) {
    const std::string startable = StartablePath(program);
    const std::string startFolder = folder.empty() ? folder : StartablePath(folder);
    if (startable.empty() || (!folder.empty() && startFolder.empty())) return {ElevatedStart::Failed, {}};
    const std::wstring file = win::Widen(startable);
    const std::wstring args = win::Widen(parameters);
    const std::wstring directory = win::Widen(startFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No window of ours may be blocked while the consent prompt is up; the caller waits for the program.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = args.empty() ? nullptr : args.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) {
        // Without a handle (the system handed the start to a program already running) there is nothing to
        // wait for: that counts as a start that cannot be followed.
        if (info.hProcess == nullptr) return {ElevatedStart::Failed, {}};
        return {ElevatedStart::Started, AdoptProcessHandle(reinterpret_cast<std::intptr_t>(info.hProcess),
                                                           ::GetProcessId(info.hProcess))};
    }
    return {::GetLastError() == ERROR_CANCELLED ? ElevatedStart::Declined : ElevatedStart::Failed, {}};
}

}  // namespace platform
