#pragma once
#include <string>
#include <string_view>

#include "ProgramNames.h"

// The program folder both programs live in, and the paths within it: the one place either program asks.
namespace velquist {

// The program folder, without a trailing separator: the running executable's folder, or the one a test set.
const std::string& ProgramFolder();
// Points ProgramFolder at folder (tests); "" returns to the executable's folder.
void SetProgramFolder(std::string folder);

// ProgramFolder() followed by tail, a literal written with '\\' (or '/') separators as the program's own
// texts give it ("\\config.ini", "\\Skin\\"); the separators become the system's own.
std::string ProgramPath(std::string_view tail);

// The client's program file: program folder + separator + ClientExeName().
std::string ClientExePath();

}  // namespace velquist
