#pragma once
#include <string>

// The settings operations on INI files. Nothing is reported to the caller: a missing file, section or key
// reads as the empty text, and a write that cannot be made is dropped, leaving a trace in the settings
// area (FailureTrace.h).
namespace velquist {

// GetPrivateProfileStringA with no default and a 255-character buffer: at most 254 characters.
std::string ReadIni(const std::string& section, const std::string& key, const std::string& file);

// WritePrivateProfileStringA: creates the file and the section when missing; replaces the file in one
// step so that it is never left half-written.
void WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file);

// WriteIni on the settings file in use (ConfigIniPath). Where the program folder refuses new files (an
// installed copy that users may not write to), the value goes to the per-user copy instead, which starts
// as a copy of the program folder's file and is read from then on.
void WriteConfigIni(const std::string& section, const std::string& key, const std::string& value);

}  // namespace velquist
