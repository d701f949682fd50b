#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/registry.h"

// Registry operations of the client. Keys are only opened, never created. Callers may ignore the results:
// every failure leaves a trace in the autostart area (FailureTrace.h) and nothing else.
namespace velquist {

inline constexpr std::int32_t kRegSz = 1;     // REG_SZ
inline constexpr std::int32_t kRegDword = 4;  // REG_DWORD

// The Run key (key names match regardless of case) and the value name of the client's entry.
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\currentversion\\run";
inline constexpr const char* kRunValueName = "Velquist";

using RegData = std::variant<std::string, std::int32_t>;

// Sets a value of an existing key: type 1 takes text, type 4 a number; any other type writes nothing.
// True when the value was written.
bool SetRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName,
                 const RegData& data, std::int32_t type);

// Removes a value from an existing key; true when it was there and is gone.
bool DeleteRegValue(platform::RootKey root, const std::string& subKey, const std::string& valueName);

// The client's Run value "Velquist" with data: machine-wide where that key may be written (a per-user
// value left from earlier then goes), otherwise for the current user alone. True when one of them holds
// it, so that the autostart takes effect.
bool SetAutostartValue(const std::string& subKey, const std::string& data);

// Removes the client's Run value from the machine-wide and the per-user key, wherever it is; true when
// neither that can be opened holds it any more.
bool DeleteAutostartValue(const std::string& subKey);

}  // namespace velquist
