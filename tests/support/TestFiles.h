#pragma once
// Paths from UTF-8 text and back, and whole files read and written as bytes (test set-up, not the code under
// test).
#include <filesystem>
#include <string>
#include <string_view>

// UTF-8 text <-> path on both systems.
std::filesystem::path U8(const std::string& text);
std::string Str(const std::filesystem::path& path);

// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// Writes bytes to the file at a UTF-8 path as they are, replacing it; a failed write fails the test.
void WriteRawFile(const std::string& path, const std::string& bytes);

// The bytes of a UTF-16LE file with its byte-order mark, the one form of a Unicode profile file.
std::string Utf16Le(std::u16string_view text);
