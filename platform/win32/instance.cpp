/*
 * Keeps one instance per key, user and session through a named mutex, and checks that the other
 * end of a named pipe runs as the same user. TokenUserOf reads a process's TOKEN_USER. UserSidText
 * turns the current user's SID into text for the mutex name, and PeerIsSameUser compares the SIDs
 * of both processes. Acquire stores the name in channel_ and, depending on how CreateMutexA went,
 * sets state_ to Owner or OtherInstance, or fills error_.
 */
#include "platform/instance.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <vector>

#include "handle.h"

namespace platform {

namespace {

// The token user of a process, or empty.
std::vector<BYTE> TokenUserOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    win::Handle token(raw);
    DWORD size = 0;
    // With a zero size this first call fails by design and only reports the size needed; a size
    // still zero means the token could not be queried.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

std::string UserSidText() {
    std::vector<BYTE> user = TokenUserOf(GetCurrentProcess());
    // "nouser" stands in whenever the token or its SID cannot be read, so a mutex name can still
    // be built.
    if (user.empty()) return "nouser";
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) return "nouser";
    std::string sid = text;
    // ConvertSidToStringSidA allocates the text with LocalAlloc, so it is freed once it has been
    // copied into sid.
    LocalFree(text);
    return sid;
}

}  // namespace

struct InstanceLock::Impl {
    win::Handle mutex;
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::Acquire(const std::string& key) {
    InstanceLock result(std::make_unique<Impl>());
    win::Handle& mutex = result.impl_->mutex;
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // For example, key "app" in session 1 gives "app-<SID text>-s1".
    result.channel_ = key + "-" + UserSidText() + "-s" + std::to_string(session);
    // "Local\" is the session's own namespace; the user's SID in the name keeps other users apart.
    const std::string mutexName = "Local\\" + result.channel_;
    mutex.Reset(CreateMutexA(nullptr, FALSE, mutexName.c_str()));
    // Read straight after CreateMutexA: the call also succeeds when it opens an existing mutex,
    // and only ERROR_ALREADY_EXISTS tells that case apart.
    const DWORD error = GetLastError();
    if (mutex.get() == nullptr) {
        result.error_ = "cannot create the mutex " + mutexName + ": error " + std::to_string(error);
    } else if (error == ERROR_ALREADY_EXISTS) {
        result.state_ = State::OtherInstance;
        // Dropping the opened handle leaves the owner's handle as the only one keeping the mutex
        // alive.
        mutex.Reset();
    } else {
        result.state_ = State::Owner;
    }
    return result;
}

bool PeerIsSameUser(std::intptr_t descriptor) {
    // The end that is not this process: the server for a client, the client for the server.
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
    // If the server end is this process, the client end is the peer.
    if (pid == GetCurrentProcessId() && !GetNamedPipeClientProcessId(pipe, &pid)) return false;
    win::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process.get() == nullptr) return false;
    std::vector<BYTE> peer = TokenUserOf(process.get());
    std::vector<BYTE> self = TokenUserOf(GetCurrentProcess());
    // An unreadable token on either side counts as a different user.
    return !peer.empty() && !self.empty() &&
           EqualSid(reinterpret_cast<TOKEN_USER*>(peer.data())->User.Sid,
                    reinterpret_cast<TOKEN_USER*>(self.data())->User.Sid);
}

}  // namespace platform
