#include "EntryRules.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "AsciiText.h"

namespace updater {

namespace {

// Windows drops trailing dots and spaces from a file name: ".update-staging. " is the staging folder there.
std::string AsWindowsSees(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return velquist::AsciiLowered(std::move(name));
}

bool IsRefusedCharacter(unsigned char c) {
    // Control characters, and what Windows keeps for wildcards, redirection, streams and its separator.
    return c < 0x20 || c == 0x7F ||
           std::string_view("<>:\"|?*\\").find(static_cast<char>(c)) != std::string_view::npos;
}

// The name opens a device wherever it stands, whatever follows its first dot.
bool IsDeviceName(std::string_view name) {
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = velquist::AsciiLowered(std::move(base));
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    if (base.rfind("com", 0) != 0 && base.rfind("lpt", 0) != 0) return false;
    const std::string_view number = std::string_view(base).substr(3);
    // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits there.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names the staging folder gives a partial download beside its file.
bool IsPartialDownloadName(const std::string& name) {
    const std::string folded = velquist::AsciiLowered(name);
    return EndsWith(folded, kPartialSuffix) || EndsWith(folded, kPartialInfoSuffix);
}

struct CaseRange {
    char32_t first;
    char32_t last;
    std::int32_t offset;  // from the capital to its small letter
    bool alternating;     // capitals and small letters take turns, the capital first (offset 1)
};

// The simple lower-case mapping of the alphabets FoldedLetterCase names.
constexpr CaseRange kCaseRanges[] = {
    {0x0041, 0x005A, 0x20, false}, {0x00C0, 0x00D6, 0x20, false},  {0x00D8, 0x00DE, 0x20, false},
    {0x0100, 0x012F, 1, true},     {0x0132, 0x0137, 1, true},      {0x0139, 0x0148, 1, true},
    {0x014A, 0x0177, 1, true},     {0x0178, 0x0178, -0x79, false}, {0x0179, 0x017E, 1, true},
    {0x0386, 0x0386, 0x26, false}, {0x0388, 0x038A, 0x25, false},  {0x038C, 0x038C, 0x40, false},
    {0x038E, 0x038F, 0x3F, false}, {0x0391, 0x03A1, 0x20, false},  {0x03A3, 0x03AB, 0x20, false},
    {0x03C2, 0x03C2, 1, false},  // final sigma, which Windows compares as sigma
    {0x0400, 0x040F, 0x50, false}, {0x0410, 0x042F, 0x20, false},  {0xFF21, 0xFF3A, 0x20, false},
};

char32_t FoldedLetter(char32_t c) {
    for (const auto& range : kCaseRanges) {
        if (c < range.first || c > range.last) continue;
        if (range.alternating && (c - range.first) % 2 != 0) return c;
        return static_cast<char32_t>(static_cast<std::int32_t>(c) + range.offset);
    }
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The folders of a normalised entry and the entry itself: "a/b/c" gives "a", "a/b", "a/b/c".
std::vector<std::string> PathsOf(const std::string& entry) {
    std::vector<std::string> paths;
    for (auto slash = entry.find('/'); slash != std::string::npos; slash = entry.find('/', slash + 1))
        paths.push_back(entry.substr(0, slash));
    paths.push_back(entry);
    return paths;
}

}  // namespace

bool StaysInProgramFolder(const std::string& entry) {
    if (entry.empty() || entry.front() == '/') return false;
    for (unsigned char c : entry) {
        // A drive letter or stream (":"), the other separator, or a line break in the journal.
        if (c < 0x20 || c == 0x7F || c == ':' || c == '\\') return false;
    }
    const auto parts = velquist::SplitAt(entry, "/");
    for (const auto& part : parts) {
        if (part == "..") return false;
    }
    if (parts.back().empty() || parts.back() == ".") return false;
    for (const auto& part : parts) {
        if (part.empty() || part == ".") continue;
        // The first folder name that counts decides whether the entry lies in the staging folder.
        return AsWindowsSees(part) != kStagingFolderName;
    }
    return false;
}

EntryCheck CheckEntry(const std::string& entry) {
    if (entry.empty()) return EntryCheck::Empty;
    if (!StaysInProgramFolder(entry)) return EntryCheck::Unsafe;
    for (unsigned char c : entry) {
        if (IsRefusedCharacter(c)) return EntryCheck::Unsafe;
    }
    for (const auto& part : velquist::SplitAt(entry, "/")) {
        if (part.empty() || part == ".") continue;
        // Windows drops a name's trailing dots and spaces: such a file would land under another name.
        if (part.back() == '.' || part.back() == ' ') return EntryCheck::Unsafe;
        if (IsDeviceName(part)) return EntryCheck::Unsafe;
        if (IsPartialDownloadName(part)) return EntryCheck::Unsafe;
    }
    return EntryCheck::Ok;
}

std::string NormalEntry(const std::string& entry) {
    std::string normal;
    for (const auto& part : velquist::SplitAt(entry, "/")) {
        if (part.empty() || part == ".") continue;
        if (!normal.empty()) normal += '/';
        normal += part;
    }
    return normal;
}

std::string FoldedLetterCase(const std::string& utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                                           : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F)
                     : length == 3 ? (lead & 0x0F)
                                   : (lead & 0x07);
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + length <= utf8.size());
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Not UTF-8: the byte stands for itself.
            folded += utf8[i++];
            continue;
        }
        AppendUtf8(folded, FoldedLetter(c));
        i += length;
    }
    return folded;
}

bool ClashesInLetterCase(const std::string& entry, const std::vector<std::string>& earlier) {
    std::vector<std::pair<std::string, std::string>> mine;  // each path with its folded spelling
    for (auto& path : PathsOf(entry)) mine.emplace_back(path, FoldedLetterCase(path));
    for (const auto& other : earlier) {
        for (const auto& known : PathsOf(other)) {
            const std::string folded = FoldedLetterCase(known);
            for (const auto& [path, fold] : mine) {
                if (fold == folded && path != known) return true;
            }
        }
    }
    return false;
}

std::optional<std::size_t> FirstRefusedEntry(const std::vector<std::string>& lines, std::size_t first) {
    std::vector<std::string> taken;
    for (std::size_t i = first; i < lines.size(); ++i) {
        switch (CheckEntry(lines[i])) {
            case EntryCheck::Empty:
                continue;
            case EntryCheck::Unsafe:
                return i;
            case EntryCheck::Ok:
                break;
        }
        const std::string entry = NormalEntry(lines[i]);
        if (ClashesInLetterCase(entry, taken)) return i;
        taken.push_back(entry);
    }
    return std::nullopt;
}

}  // namespace updater
