#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Shortcut creation: kind 1 desktop, 2 startup folder, 3 Programs, 4 Start menu; any other kind nothing.
namespace velquist {

// Signature of the setup toolkit's shortcut maker (platform::fCreateShellLink); replaceable in tests.
using ShellLinkMaker = std::function<std::int32_t(const std::string& folder, const std::string& linkName,
                                                  const std::string& target, const std::string& arguments,
                                                  bool isPrivate, const std::string& parent)>;

void CreateShellLink(std::int32_t kind, const std::string& linkName, const std::string& target);
void CreateShellLink(std::int32_t kind, const std::string& linkName, const std::string& target,
                     const ShellLinkMaker& maker);

}  // namespace velquist
