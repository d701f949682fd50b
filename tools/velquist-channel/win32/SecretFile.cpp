/*
 * Creates a new file whose access list grants full access to its owner alone, writes the given
 * bytes, flushes and closes it, and reports any failure through `error` as a message built by
 * Describe. CREATE_NEW makes it fail on an existing path rather than overwrite it.
 */
#include "SecretFile.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <string>

#include "platform/win32/textconv.h"

namespace signer {

namespace {

// ERROR_FILE_EXISTS gets plain text because CREATE_NEW reports an existing path with it.
std::string Describe(const std::string& path, DWORD code) {
    return path + ": " +
           (code == ERROR_FILE_EXISTS ? "the file exists" : "Windows error " + std::to_string(code));
}

}  // namespace

bool WriteNewSecretFile(const std::string& path, const std::string& content, std::string* error) {
    // Protected (no inherited entries), full access for the file's owner and nobody else.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        *error = Describe(path, GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    HANDLE file = CreateFileW(platform::win::Widen(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Captured before LocalFree, which may change the thread's last error.
    const DWORD createError = GetLastError();
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        *error = Describe(path, createError);
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
              written == content.size();
    // Flush and close run even after a failed write, so the handle is always closed.
    ok = FlushFileBuffers(file) && ok;
    const DWORD writeError = GetLastError();
    ok = CloseHandle(file) && ok;
    if (!ok) {
        *error = Describe(path, writeError);
        // The file was created by this call, so deleting it never removes a file that existed
        // before.
        DeleteFileW(platform::win::Widen(path).c_str());
    }
    return ok;
}

}  // namespace signer
