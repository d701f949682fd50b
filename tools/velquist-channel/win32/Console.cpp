#include "Console.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <iostream>
#include <memory>

#include "platform/win32/textconv.h"

namespace signer {

namespace {

struct LocalFreer {
    void operator()(wchar_t** list) const { LocalFree(list); }
};

// A console window shows UTF-16 characters whatever its code page; a file or a pipe gets the UTF-8 bytes
// (through the C++ stream, which ends lines with CR LF as before).
void Print(DWORD which, std::ostream& stream, std::string_view text) {
    stream.flush();
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = platform::win::Widen(text);
        DWORD written = 0;
        if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return;
    }
    stream << text << std::flush;
}

}  // namespace

std::vector<std::string> CommandArguments(int /*argc*/, char** /*argv*/) {
    // main()'s argv is in the ANSI code page, which loses every character it has no code for.
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) args.push_back(platform::win::Narrow(wide.get()[i]));
    return args;
}

void PrintOut(std::string_view text) { Print(STD_OUTPUT_HANDLE, std::cout, text); }

void PrintError(std::string_view text) { Print(STD_ERROR_HANDLE, std::cerr, text); }

}  // namespace signer
