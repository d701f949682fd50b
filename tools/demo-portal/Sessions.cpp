/*
 * Keeps login sessions as a map from random hex tokens to member names behind one mutex, so
 * Create, Find and Remove may run from concurrent request threads. CookieValue pulls a token out
 * of a Cookie header for Find, and CleanMemberName checks what the login form typed before Create
 * stores it.
 */
#include "Sessions.h"

#include <random>

#include "AsciiText.h"

namespace portal {

std::string SessionStore::Create(const std::string& member) {
    static const char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string token;
    // Eight draws of random_device give a 64-character token. Each draw adds eight hex digits from
    // its low 32 bits, lowest nibble first. The map lock is taken only after the token is built.
    for (int i = 0; i < 8; ++i) {
        const unsigned int word = random();
        for (int j = 0; j < 8; ++j) token += kHex[(word >> (4 * j)) & 15];
    }
    std::lock_guard lock(mutex_);
    members_[token] = member;
    return token;
}

std::optional<std::string> SessionStore::Find(std::string_view token) const {
    std::lock_guard lock(mutex_);
    // The std::less<> comparator lets the string_view be looked up without first building a
    // std::string.
    const auto it = members_.find(token);
    if (it == members_.end()) return std::nullopt;
    return it->second;
}

void SessionStore::Remove(std::string_view token) {
    std::lock_guard lock(mutex_);
    const auto it = members_.find(token);
    if (it != members_.end()) members_.erase(it);
}

std::string CookieValue(std::string_view header, std::string_view name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view pair = header.substr(pos, end - pos);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // A pair with no '=' is skipped, and the first exact name match wins: "a=1; sid=ff" with
        // name "sid" gives "ff".
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        pos = end + 1;
    }
    // No match and an empty value both give an empty string.
    return {};
}

std::optional<std::string> CleanMemberName(std::string_view typed) {
    typed = velquist::TrimBlanks(typed);
    int characters = 0;
    for (std::size_t i = 0; i < typed.size();) {
        const auto c = static_cast<unsigned char>(typed[i]);
        int length = 0;
        // The lead byte decides the sequence length. ASCII other than controls and DEL takes one
        // byte, C2–DF two, E0–EF three and F0–F4 four. Stray continuation bytes, C0, C1 and F5 and
        // above are refused.
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return std::nullopt;
            length = 1;
        } else if ((c & 0xe0) == 0xc0 && c >= 0xc2) {
            length = 2;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
        } else if ((c & 0xf8) == 0xf0 && c <= 0xf4) {
            length = 4;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end, or one whose trailing bytes are not 10xxxxxx, rejects the
        // whole name.
        if (i + length > typed.size()) return std::nullopt;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(typed[i + k]) & 0xc0) != 0x80) return std::nullopt;
        i += length;
        ++characters;
    }
    // The limit counts characters, not bytes: "Zoë" is 4 bytes but 3 characters.
    if (characters < 1 || characters > 20) return std::nullopt;
    return std::string(typed);
}

}  // namespace portal
