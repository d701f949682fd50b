#pragma once
#include <string>

#include "platform/process.h"

// Finding a running process by the file name of its executable. Built into both programs, each with the
// comparison it needs.
namespace velquist {

enum class NameCompare {
    IgnoreCase,  // the client: letter case does not matter
    Exact,       // the updater: equal character for character
};

// Opens the first process of the snapshot whose image name matches, with the terminate right alone. Only
// the first match is tried; an empty handle when none matches or the match cannot be opened.
platform::ProcessHandle FindProcess(const std::string& imageName, NameCompare compare);

}  // namespace velquist
