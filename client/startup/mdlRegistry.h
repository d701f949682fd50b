#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/registry.h"

// Registry operations of the client. Keys are only opened, never created; every failure is silent.
namespace velquist {

inline constexpr std::int32_t kRegSz = 1;     // REG_SZ
inline constexpr std::int32_t kRegDword = 4;  // REG_DWORD

// The machine-wide Run key as the first run spells it, and the value name of the client's entry.
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\currentversion\\run";
inline constexpr const char* kRunKeyMenu = "software\\microsoft\\windows\\currentversion\\run";
inline constexpr const char* kRunValueName = "Velquist";

using RegData = std::variant<std::string, std::int32_t>;

// Sets a value of an existing key: type 1 takes text, type 4 a number; any other type writes nothing.
void SetRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName,
                 const RegData& data, std::int32_t type);

// Removes a value from an existing key.
void DeleteRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName);

}  // namespace velquist
