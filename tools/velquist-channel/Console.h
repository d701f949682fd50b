#pragma once
#include <string>
#include <string_view>
#include <vector>

// The tool's command line and console, one implementation per system. Everything inside the tool is
// UTF-8: on Windows the arguments are read as UTF-16 from the command line, so a path the ANSI code page
// cannot spell (Chinese on a Western system, or anything the code page would garble) arrives whole, and
// text printed to a console window is shown as characters; printed to a file or a pipe it stays UTF-8.
namespace signer {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Writes UTF-8 text to the standard output or the standard error.
void PrintOut(std::string_view text);
void PrintError(std::string_view text);

}  // namespace signer
