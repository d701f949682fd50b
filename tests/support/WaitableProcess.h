#pragma once
// A program a test starts and then hands to code that waits for it through the OS layer, as the updater
// waits for the elevated copy it started. One implementation per system.
#include <string>
#include <vector>

#include "platform/process.h"

// Starts program with args (UTF-8); an empty handle when it does not start. The handle can wait for the
// program and read its exit code.
platform::ProcessHandle StartWaitable(const std::string& program, const std::vector<std::string>& args);
