/*
 * Wraps one Win32 process handle, opened with query, terminate and synchronize rights, so reading
 * the image path, comparing the token user and terminating all act on the same process object.
 * Ownership travels with moves, which leave the source holding nullptr. HandleCloser closes the
 * handle on destruction or reassignment. CanonicalFolder and SamePath bring folder strings into a
 * long, full form and compare them.
 */
#include "OwnProcess.h"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

namespace setup {

namespace {

struct HandleCloser {
    void operator()(void* handle) const {
        // Both null and INVALID_HANDLE_VALUE mean no handle, so neither is closed.
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The user's SID of a process token, as bytes; empty when it cannot be read.
std::vector<unsigned char> UserSidOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    // The first call only asks for the size and is expected to fail; a size of zero means the
    // token cannot be read.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    // The SID is copied out as bytes because it lives inside buffer, which is freed on return.
    return {bytes, bytes + GetLengthSid(sid)};
}

std::wstring LongPath(const std::wstring& path) {
    const DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (length == 0) return path;  // a path that does not exist keeps its form
    std::wstring result(length, L'\0');
    const DWORD written = GetLongPathNameW(path.c_str(), result.data(), length);
    // Without a buffer, GetLongPathNameW returns the size including the terminator, and the second
    // call returns the characters written without it. So written >= length means the path changed
    // in between, and the original form is kept.
    if (written == 0 || written >= length) return path;
    result.resize(written);
    return result;
}

}  // namespace

std::optional<OwnProcess> OwnProcess::Open(std::uint32_t pid) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return std::nullopt;
    return OwnProcess(process);
}

OwnProcess::OwnProcess(OwnProcess&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

OwnProcess& OwnProcess::operator=(OwnProcess&& other) noexcept {
    if (this != &other) {
        // The held handle is closed before the other's is taken; the self-check keeps a self-move
        // from closing the handle it keeps.
        HandleCloser()(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

OwnProcess::~OwnProcess() { HandleCloser()(handle_); }

std::wstring OwnProcess::ImagePath() const {
    // 32768 wide characters covers the longest extended-length path. size goes in as the buffer
    // length and comes back as the characters written.
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(handle_, 0, path.data(), &size)) return {};
    path.resize(size);
    return LongPath(path);
}

bool OwnProcess::RunsAsCurrentUser() const {
    const std::vector<unsigned char> theirs = UserSidOf(handle_);
    // An unreadable SID on either side never counts as a match.
    return !theirs.empty() && theirs == UserSidOf(GetCurrentProcess());
}

bool OwnProcess::End(unsigned waitMs) {
    if (!TerminateProcess(handle_, 0)) {
        // Refused because it has just ended on its own: that is what was wanted.
        return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
    }
    // Success means the process was gone within waitMs; one still running after the wait reports
    // false.
    return WaitForSingleObject(handle_, waitMs) == WAIT_OBJECT_0;
}

std::wstring CanonicalFolder(const std::wstring& folder) {
    if (folder.empty()) return {};
    const DWORD length = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(folder.c_str(), length, full.data(), nullptr);
    // As in LongPath, written >= length means the buffer no longer fits, and the folder gets an
    // empty result.
    if (written == 0 || written >= length) return {};
    full.resize(written);
    full = LongPath(full);
    // "C:\" keeps its separator; any other folder loses the one at its end.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace setup
