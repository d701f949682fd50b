#include "Console.h"

#include <iostream>

namespace signer {

std::vector<std::string> CommandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrintOut(std::string_view text) { std::cout << text << std::flush; }

void PrintError(std::string_view text) { std::cerr << text << std::flush; }

}  // namespace signer
