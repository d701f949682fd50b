/*
 * Turns UTF-8 text into paths and back and moves whole files as raw bytes, with no newline or
 * code-page translation.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::filesystem::path U8(const std::string& text) {
    // Copying into a u8string makes the path read the bytes as UTF-8 whatever the narrow encoding
    // of the system is.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Str(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRawFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Low byte first: 'A' (0x0041) becomes 41 00 after the FF FE mark.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
