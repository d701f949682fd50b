#include "ProfileFormat.h"

#include <cstdint>
#include <vector>

#include "AsciiText.h"

namespace velquist::ini {

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kNewLine = "\r\n";

// White space as the profile calls trim it inside the file.
bool IsFileSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimFileSpace(std::string_view text) {
    while (!text.empty() && IsFileSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsFileSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string ToUtf8(std::string_view ansi, const AnsiCodec& codec) {
    return codec.toUtf8 ? codec.toUtf8(ansi) : std::string(ansi);
}

std::string FromUtf8(std::string_view utf8, const AnsiCodec& codec) {
    return codec.fromUtf8 ? codec.fromUtf8(utf8) : std::string(utf8);
}

enum class LineKind { Blank, Comment, Section, Key };

// One line of the file: where its bytes are, and what the profile calls make of it.
struct Line {
    std::size_t begin = 0;  // first byte of the line
    std::size_t end = 0;    // one past its last byte, before the line end
    std::size_t next = 0;   // one past its line end
    LineKind kind = LineKind::Blank;
    std::string name;       // section or key name, UTF-8, trimmed
    bool hasValue = false;  // a key line with '='
    std::string rawValue;   // UTF-8, trimmed, quotes kept
};

// Splits at CR LF, lone LF and lone CR. The DBCS code pages keep CR and LF out of their second bytes, so
// the split is safe on the undecoded bytes; each line is then decoded on its own.
std::vector<Line> ParseLines(std::string_view bytes, const AnsiCodec& codec) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        line.begin = pos;
        std::size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        line.end = end;
        if (end < bytes.size()) {
            line.next =
                (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? end + 2 : end + 1;
        } else {
            line.next = end;
        }
        pos = line.next;

        const std::string decoded = ToUtf8(bytes.substr(line.begin, line.end - line.begin), codec);
        const std::string_view text = TrimFileSpace(decoded);
        if (text.empty()) {
            line.kind = LineKind::Blank;
        } else if (text.front() == '[') {
            line.kind = LineKind::Section;
            std::string_view name = text.substr(1);
            const auto close = name.find(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            line.name = std::string(TrimFileSpace(name));
        } else if (text.front() == ';') {
            line.kind = LineKind::Comment;
        } else {
            line.kind = LineKind::Key;
            const auto equals = text.find('=');
            if (equals == std::string_view::npos) {
                line.name = std::string(text);
            } else {
                line.name = std::string(TrimFileSpace(text.substr(0, equals)));
                line.hasValue = true;
                line.rawValue = std::string(TrimFileSpace(text.substr(equals + 1)));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Index of the first section line named section, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && EqualsIgnoreAsciiCase(lines[i].name, section)) return i;
    }
    return lines.size();
}

// One past the last line that belongs to the section whose header is at index header.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
    return i;
}

std::size_t FindKey(const std::vector<Line>& lines, std::size_t header, std::string_view key) {
    const std::size_t end = SectionEnd(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key && EqualsIgnoreAsciiCase(lines[i].name, key)) return i;
    }
    return lines.size();
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Length of the UTF-8 sequence that starts at text[pos]; 1 for a byte that starts none, so that stray
// bytes count as characters of their own.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE (without its mark) to UTF-8. A lone surrogate is kept as its own three-byte form so that a
// file read and written again comes back unchanged.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](std::uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = 1;
        std::uint32_t cp = 0xFFFD;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC0 && lead <= 0xF4) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            bool valid = pos + length <= text.size();
            cp = lead & (0x3F >> (length - 1));
            for (std::size_t i = 1; valid && i < length; ++i) {
                const auto c = static_cast<unsigned char>(text[pos + i]);
                valid = (c & 0xC0) == 0x80;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (!valid) {
                length = 1;
                cp = 0xFFFD;
            }
        }
        pos += length;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string WriteText(std::string_view bytes, std::string_view section, std::optional<std::string_view> key,
                      std::optional<std::string_view> value, const AnsiCodec& codec) {
    const std::vector<Line> lines = ParseLines(bytes, codec);
    const std::size_t header = FindSection(lines, section);
    std::string out;

    if (!key) {
        // The section goes with its keys; comments and blank lines between them stay.
        if (header == lines.size()) return std::string(bytes);
        const std::size_t end = SectionEnd(lines, header);
        out.append(bytes.substr(0, lines[header].begin));
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind == LineKind::Key) continue;
            out.append(bytes.substr(lines[i].begin, lines[i].next - lines[i].begin));
        }
        if (end < lines.size()) out.append(bytes.substr(lines[end].begin));
        return out;
    }

    const std::string newLine = FromUtf8(std::string(*key) + "=" + std::string(value.value_or("")), codec);

    if (header == lines.size()) {
        if (!value) return std::string(bytes);
        out = std::string(bytes);
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(kNewLine);
        out.append(FromUtf8("[" + std::string(section) + "]", codec));
        out.append(kNewLine);
        out.append(newLine);
        out.append(kNewLine);
        return out;
    }

    const std::size_t found = FindKey(lines, header, *key);
    if (found < lines.size()) {
        const Line& line = lines[found];
        if (!value) {
            out.append(bytes.substr(0, line.begin));
            out.append(bytes.substr(line.next));
            return out;
        }
        if (line.hasValue && line.rawValue == *value) return std::string(bytes);
        // The key keeps the spelling the file gives it.
        out.append(bytes.substr(0, line.begin));
        out.append(FromUtf8(line.name + "=" + std::string(*value), codec));
        out.append(bytes.substr(line.end));
        return out;
    }

    if (!value) return std::string(bytes);
    // A new key follows the last key of its section, or the header when there is none.
    std::size_t after = header;
    const std::size_t end = SectionEnd(lines, header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key) after = i;
    }
    const Line& anchor = lines[after];
    out.append(bytes.substr(0, anchor.next));
    if (anchor.next == anchor.end) out.append(kNewLine);
    out.append(newLine);
    out.append(kNewLine);
    out.append(bytes.substr(anchor.next));
    return out;
}

}  // namespace

bool IsUnicodeProfile(std::string_view fileBytes) { return fileBytes.substr(0, 2) == kUtf16LeMark; }

std::optional<std::string> GetProfileString(std::string_view fileBytes, std::string_view section,
                                            std::string_view key, const AnsiCodec& codec) {
    std::string unicodeText;
    AnsiCodec lineCodec = codec;
    if (IsUnicodeProfile(fileBytes)) {
        unicodeText = Utf16LeToUtf8(fileBytes.substr(kUtf16LeMark.size()));
        fileBytes = unicodeText;
        lineCodec = AnsiCodec{};
    }
    const std::vector<Line> lines = ParseLines(fileBytes, lineCodec);
    // Names handed to the calls lose their spaces only (a tab stays part of the name).
    const std::size_t header = FindSection(lines, TrimSpaces(section));
    if (header == lines.size()) return std::nullopt;
    const std::size_t found = FindKey(lines, header, TrimSpaces(key));
    if (found == lines.size() || !lines[found].hasValue) return std::nullopt;
    return Unquote(lines[found].rawValue);
}

std::string FitToBuffer(std::string_view value, std::size_t bufferSize, const AnsiCodec& codec) {
    if (bufferSize == 0) return {};
    const std::size_t limit = bufferSize - 1;
    if (FromUtf8(value, codec).size() <= limit) return std::string(value);
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t length = Utf8SequenceLength(value, pos);
        const std::size_t ansiLength =
            codec.fromUtf8 ? FromUtf8(value.substr(pos, length), codec).size() : length;
        if (used + ansiLength > limit) break;
        used += ansiLength;
        pos += length;
    }
    return std::string(value.substr(0, pos));
}

std::optional<std::string> WriteProfileString(std::string_view fileBytes,
                                              std::optional<std::string_view> section,
                                              std::optional<std::string_view> key,
                                              std::optional<std::string_view> value, const AnsiCodec& codec) {
    if (!section) return std::nullopt;
    const std::string_view sectionName = TrimSpaces(*section);
    const std::optional<std::string_view> keyName =
        key ? std::optional<std::string_view>(TrimSpaces(*key)) : std::nullopt;

    if (!IsUnicodeProfile(fileBytes)) return WriteText(fileBytes, sectionName, keyName, value, codec);

    // A Unicode file stays Unicode: edit its text as UTF-8 and encode it again. An odd last byte is no
    // character; it is carried along as it is.
    std::string_view body = fileBytes.substr(kUtf16LeMark.size());
    const std::string_view oddByte = body.size() % 2 ? body.substr(body.size() - 1) : std::string_view();
    const std::string text = Utf16LeToUtf8(body);
    const std::string edited = WriteText(text, sectionName, keyName, value, AnsiCodec{});
    if (edited == text) return std::string(fileBytes);
    std::string out(kUtf16LeMark);
    out.append(Utf8ToUtf16Le(edited));
    out.append(oddByte);
    return out;
}

}  // namespace velquist::ini
