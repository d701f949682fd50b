#pragma once
#include <string>

// The settings operations on INI files. Nothing is reported: a missing file, section or key reads as the
// empty text, and a write that cannot be made is silently dropped.
namespace velquist {

// GetPrivateProfileStringA with no default and a 255-character buffer: at most 254 characters.
std::string ReadIni(const std::string& section, const std::string& key, const std::string& file);

// WritePrivateProfileStringA: creates the file and the section when missing; replaces the file in one
// step so that it is never left half-written.
void WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file);

}  // namespace velquist
