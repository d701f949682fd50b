/*
 * Win32 file operations meant to reach the disk before they return: flushing a file's buffers,
 * creating a folder, moving with write-through, and replacing a file's content. ReplaceFileDurably
 * writes the bytes to a ".tmp" sibling of the target, flushes and closes it, then moves it over
 * the target. Every path goes through FileApiPath first, so long paths take the "\\?\" form.
 */
#include "platform/durablefiles.h"

#include <windows.h>

#include "handle.h"
#include "longpath.h"

namespace platform {

namespace {

bool MoveThrough(const std::wstring& from, const std::wstring& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

bool FlushFile(const std::string& path) {
    // FlushFileBuffers needs a handle that may write; the file is not changed through it.
    win::Handle file(CreateFileW(
        win::FileApiPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A failed close also counts as failure, since the flushed state is reported only after the
    // handle is released.
    return file.valid() && FlushFileBuffers(file.get()) != 0 && file.Close();
}

bool FlushFolder(const std::string&) { return true; }

bool MakeFolderDurably(const std::string& path) {
    return CreateDirectoryW(win::FileApiPath(path).c_str(), nullptr) != 0;
}

bool MoveDurably(const std::string& from, const std::string& to) {
    return MoveThrough(win::FileApiPath(from), win::FileApiPath(to));
}

bool ReplaceFileDurably(const std::string& path, std::string_view bytes) {
    const std::wstring target = win::FileApiPath(path);
    const std::wstring temp = win::FileApiPath(path + ".tmp");
    win::Handle file(
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    bool ok = win::WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
    // The handle closes even when writing failed, because the move and the delete below both need
    // it closed; the close result is folded in afterwards.
    ok = file.Close() && ok;
    ok = ok && MoveThrough(temp, target);
    if (!ok) {
        // DeleteFileW may overwrite the last error, so the error of the step that failed is saved
        // and restored for the caller.
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        SetLastError(error);
    }
    return ok;
}

}  // namespace platform
