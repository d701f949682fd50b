// The fixed version record of an ELF executable: the note with owner "VS_VERSION_INFO", type 1 and a
// 52-byte descriptor. Notes are found through the section headers and, for a file without them, through
// the program headers. Every offset and size read from the file is checked before use.
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/versioninfo.h"

namespace platform {

namespace {

constexpr std::uint32_t kShtNote = 7;
constexpr std::uint32_t kPtNote = 4;
constexpr char kOwner[] = "VS_VERSION_INFO";  // 16 bytes with its zero
constexpr std::size_t kRecordSize = 52;
// 16 << 20 is 16 MiB, the most read for any one note block.
constexpr std::uint64_t kMaxNoteBytes = 16u << 20;

class File {
public:
    // The size is measured once, by seeking to the end; an unreadable file keeps 0, so every Read
    // fails.
    explicit File(const std::string& path) : in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            std::streamoff end = in_.tellg();
            size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }
    bool ok() const { return static_cast<bool>(in_); }
    std::uint64_t size() const { return size_; }

    bool Read(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) {
        // The bounds check is written to avoid overflow. Example: with size 100, offset 90 and
        // count 20, 20 > 10, so the read is refused.
        if (offset > size_ || count > size_ - offset) return false;
        out.resize(count);
        // An earlier short read leaves the stream in a failed state, which would make the seek
        // below fail too.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in_.gcount()) == count;
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Little-endian: the bytes {0x34, 0x12} with bytes=2 give 0x1234.
std::uint64_t Le(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Walks a block of notes; the record when the wanted one is among them.
std::optional<std::array<std::uint8_t, 52>> FindInNotes(const std::vector<std::uint8_t>& notes,
                                                        std::uint64_t align) {
    // Any alignment other than 8 (0, 1, 16, and so on) is treated as 4.
    if (align != 8) align = 4;
    // Rounds up to the alignment: with align 4, up(5) = 8 and up(16) = 16.
    auto up = [align](std::uint64_t v) { return (v + align - 1) / align * align; };
    std::uint64_t pos = 0;
    while (pos + 12 <= notes.size()) {
        std::uint64_t nameSize = Le(&notes[pos], 4);
        std::uint64_t descSize = Le(&notes[pos + 4], 4);
        std::uint64_t type = Le(&notes[pos + 8], 4);
        std::uint64_t name = pos + 12;
        std::uint64_t desc = name + up(nameSize);
        std::uint64_t next = desc + up(descSize);
        // A note running past the block ends the walk; desc is tested alone first so that a huge
        // name size stops here.
        if (desc > notes.size() || desc + descSize > notes.size()) break;
        // nameSize must be 16, so the owner must match including its terminating zero.
        if (nameSize == sizeof kOwner && std::memcmp(&notes[name], kOwner, sizeof kOwner) == 0 && type == 1 &&
            descSize == kRecordSize) {
            std::array<std::uint8_t, 52> record{};
            std::memcpy(record.data(), &notes[desc], kRecordSize);
            return record;
        }
        // Stops if the sums wrapped around and the position would not move forward.
        if (next <= pos) break;
        pos = next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::array<std::uint8_t, 52>> ReadFixedFileInfo(const std::string& path) {
    File file(path);
    if (!file.ok()) return std::nullopt;
    std::vector<std::uint8_t> ident;
    // A 32-bit file can be shorter than 64 bytes yet still hold its 52-byte header.
    if (!file.Read(0, 64, ident) && !file.Read(0, 52, ident)) return std::nullopt;
    if (std::memcmp(ident.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        ident[5] != 1 /* little-endian */)
        return std::nullopt;
    // ident[4] is the ELF class: 1 for 32-bit, 2 for 64-bit. Anything else is rejected.
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1) return std::nullopt;
    if (is64 && ident.size() < 64) return std::nullopt;

    const std::uint8_t* h = ident.data();
    // These fields sit at different offsets and widths in the 32-bit and 64-bit headers.
    std::uint64_t phoff = is64 ? Le(h + 32, 8) : Le(h + 28, 4);
    std::uint64_t shoff = is64 ? Le(h + 40, 8) : Le(h + 32, 4);
    std::uint64_t phentsize = Le(h + (is64 ? 54 : 42), 2);
    std::uint64_t phnum = Le(h + (is64 ? 56 : 44), 2);
    std::uint64_t shentsize = Le(h + (is64 ? 58 : 46), 2);
    std::uint64_t shnum = Le(h + (is64 ? 60 : 48), 2);

    std::vector<std::uint8_t> table, notes;
    // Section headers: every SHT_NOTE section.
    if (shoff != 0 && shentsize >= (is64 ? 64u : 40u) && shnum > 0 &&
        file.Read(shoff, shentsize * shnum, table)) {
        for (std::uint64_t i = 0; i < shnum; ++i) {
            const std::uint8_t* s = &table[i * shentsize];
            if (Le(s + 4, 4) != kShtNote) continue;
            std::uint64_t offset = is64 ? Le(s + 24, 8) : Le(s + 16, 4);
            std::uint64_t size = is64 ? Le(s + 32, 8) : Le(s + 20, 4);
            std::uint64_t align = is64 ? Le(s + 48, 8) : Le(s + 32, 4);
            // A note block that is too large or cannot be read is skipped, and the next one is
            // tried.
            if (size > kMaxNoteBytes || !file.Read(offset, static_cast<std::size_t>(size), notes)) continue;
            if (auto record = FindInNotes(notes, align)) return record;
        }
    }
    // Program headers: every PT_NOTE segment (files whose section headers were stripped).
    if (phoff != 0 && phentsize >= (is64 ? 56u : 32u) && phnum > 0 &&
        file.Read(phoff, phentsize * phnum, table)) {
        for (std::uint64_t i = 0; i < phnum; ++i) {
            const std::uint8_t* p = &table[i * phentsize];
            if (Le(p, 4) != kPtNote) continue;
            std::uint64_t offset = is64 ? Le(p + 8, 8) : Le(p + 4, 4);
            std::uint64_t size = is64 ? Le(p + 32, 8) : Le(p + 16, 4);
            std::uint64_t align = is64 ? Le(p + 48, 8) : Le(p + 28, 4);
            if (size > kMaxNoteBytes || !file.Read(offset, static_cast<std::size_t>(size), notes)) continue;
            if (auto record = FindInNotes(notes, align)) return record;
        }
    }
    return std::nullopt;
}

}  // namespace platform
