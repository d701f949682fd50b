#pragma once
#include <string>

// The file the crash test has written and killed: every complete version of it has the same shape, so a
// torn write shows as a file of another shape.
namespace crashfile {

inline constexpr const char* kSection = "CONFIG";
inline constexpr int kKeyCount = 200;
inline constexpr std::size_t kValueLength = 1000;

inline std::string KeyName(int index) {
    std::string digits = std::to_string(index);
    return "Key" + std::string(3 - digits.size(), '0') + digits;
}

// All values have one length and one letter, which changes from round to round.
inline std::string Value(unsigned long round) {
    return std::string(kValueLength, static_cast<char>('a' + round % 26));
}

inline std::string InitialFile() {
    std::string file = std::string("[") + kSection + "]\r\n";
    for (int i = 0; i < kKeyCount; ++i) file += KeyName(i) + "=" + Value(0) + "\r\n";
    return file;
}

// True when bytes are a complete version: the header and every key in order, each with a whole value.
inline bool IsComplete(const std::string& bytes) {
    const std::string header = std::string("[") + kSection + "]\r\n";
    if (bytes.size() != InitialFile().size() || bytes.compare(0, header.size(), header) != 0) return false;
    std::size_t pos = header.size();
    for (int i = 0; i < kKeyCount; ++i) {
        const std::string prefix = KeyName(i) + "=";
        if (bytes.compare(pos, prefix.size(), prefix) != 0) return false;
        pos += prefix.size();
        const char letter = bytes[pos];
        if (letter < 'a' || letter > 'z') return false;
        if (bytes.compare(pos, kValueLength, std::string(kValueLength, letter)) != 0) return false;
        pos += kValueLength;
        if (bytes.compare(pos, 2, "\r\n") != 0) return false;
        pos += 2;
    }
    return pos == bytes.size();
}

}  // namespace crashfile
