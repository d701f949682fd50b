// The ELF note reader on made-up files: both classes, both note alignments, broken tables.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/versioninfo.h"
#include "support.h"

using namespace ostest;

namespace {

// Little-endian byte builder. Put appends the low size bytes of v, lowest first, so Put(0x0102, 2)
// appends 02 01. PutAt overwrites bytes that are already written. Align pads with zeros up to a
// multiple of a.
struct Bytes {
    std::string data;
    void Put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void PutAt(std::size_t at, std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            data[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void Align(std::size_t a) {
        while (data.size() % a) data += '\0';
    }
};

// The record a version note carries holds bytes seed, seed+1, and so on, wrapping at 256. Each
// seed therefore gives a record the reader must hand back unchanged.
std::array<std::uint8_t, 52> Record(std::uint8_t seed) {
    std::array<std::uint8_t, 52> r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + i);
    return r;
}

// One note: owner, type, descriptor, padded to align.
void Note(Bytes& b, const std::string& owner, std::uint32_t type, const std::string& desc,
          std::size_t align) {
    // The name size counts the terminating zero, so "VS_VERSION_INFO" (15 characters) gives 16.
    b.Put(owner.size() + 1, 4);
    b.Put(desc.size(), 4);
    b.Put(type, 4);
    // Name and descriptor each padded to the alignment, counted from where they begin (as readers do).
    auto padded = [align](std::string text) {
        // Rounds up to a multiple of align. A 16-byte owner stays 16 at 4 or 8, while "GNU" with
        // its zero is 4 bytes and becomes 8 at align 8.
        text.resize((text.size() + align - 1) / align * align, '\0');
        return text;
    };
    b.data += padded(owner + '\0');
    b.data += padded(desc);
}

// The defaults describe a well-formed little-endian ELF64 file with both tables and a GNU note
// before the version note. Each case changes only the fields it tests.
struct ElfOptions {
    bool is64 = true;
    std::size_t align = 4;
    bool sections = true;
    bool segments = true;
    std::string owner = "VS_VERSION_INFO";
    std::uint32_t type = 1;
    std::size_t descSize = 52;
    bool otherNoteFirst = true;
    bool bigEndian = false;
};

// Lays out the ELF header, then the notes at the next 8-byte boundary, then the program header
// table and the section header table, each 8-aligned. The table offsets are patched into the
// header once they are known.
std::string MakeElf(const ElfOptions& o, std::uint8_t seed) {
    const int word = o.is64 ? 8 : 4;
    const std::size_t ehsize = o.is64 ? 64 : 52, phentsize = o.is64 ? 56 : 32, shentsize = o.is64 ? 64 : 40;
    Bytes notes;
    if (o.otherNoteFirst) Note(notes, "GNU", 3, std::string(20, 'g'), o.align);
    auto r = Record(seed);
    std::string desc(reinterpret_cast<const char*>(r.data()), r.size());
    // A descSize below 52 cuts the record short, and one above 52 pads it with 'x'.
    desc.resize(o.descSize, 'x');
    Note(notes, o.owner, o.type, desc, o.align);

    Bytes b;
    b.data = std::string(
        "\x7f"
        "ELF",
        4);
    // Class (1 for 32-bit, 2 for 64-bit), then data encoding (1 little, 2 big). Every later field
    // is still written little-endian, so a big-endian file is inconsistent and the test expects
    // nothing from it.
    b.Put(o.is64 ? 2 : 1, 1);
    b.Put(o.bigEndian ? 2 : 1, 1);
    b.Put(1, 1);
    b.data.resize(16, '\0');
    b.Put(2, 2);                // ET_EXEC
    b.Put(o.is64 ? 62 : 3, 2);  // machine
    b.Put(1, 4);                // version
    b.Put(0, word);             // entry
    // Remembers where phoff and shoff sit so that PutAt can fill them in after the tables are
    // placed.
    std::size_t phoffAt = b.data.size();
    b.Put(0, word);  // phoff
    std::size_t shoffAt = b.data.size();
    b.Put(0, word);  // shoff
    b.Put(0, 4);     // flags
    b.Put(ehsize, 2);
    b.Put(phentsize, 2);
    b.Put(o.segments ? 1 : 0, 2);
    b.Put(shentsize, 2);
    b.Put(o.sections ? 3 : 0, 2);
    b.Put(0, 2);  // shstrndx
    // The fields written already add up to ehsize for both classes (64 and 52), so this resize
    // changes nothing for them.
    b.data.resize(ehsize, '\0');

    b.Align(8);
    std::size_t noteOffset = b.data.size();
    b.data += notes.data;

    if (o.segments) {
        b.Align(8);
        b.PutAt(phoffAt, b.data.size(), word);
        b.Put(4, 4);  // PT_NOTE
        // ELF64 puts flags right after the type, while ELF32 puts them after memsz, so the two
        // branches write fields in different orders.
        if (o.is64) {
            b.Put(4, 4);                  // flags
            b.Put(noteOffset, 8);         // offset
            b.Put(0, 8);                  // vaddr
            b.Put(0, 8);                  // paddr
            b.Put(notes.data.size(), 8);  // filesz
            b.Put(notes.data.size(), 8);  // memsz
            b.Put(o.align, 8);            // align
        } else {
            b.Put(noteOffset, 4);
            b.Put(0, 4);
            b.Put(0, 4);
            b.Put(notes.data.size(), 4);
            b.Put(notes.data.size(), 4);
            b.Put(4, 4);  // flags
            b.Put(o.align, 4);
        }
    }
    if (o.sections) {
        b.Align(8);
        b.PutAt(shoffAt, b.data.size(), word);
        auto section = [&](std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
            b.Put(0, 4);     // name
            b.Put(type, 4);  // type
            b.Put(2, word);  // flags
            b.Put(0, word);  // addr
            b.Put(offset, word);
            b.Put(size, word);
            b.Put(0, 4);  // link
            b.Put(0, 4);  // info
            b.Put(o.align, word);
            b.Put(0, word);  // entsize
        };
        // Index 0 is the null section. The PROGBITS section over the header checks that only note
        // sections are searched.
        section(0, 0, 0);
        section(1, 0, 16);  // PROGBITS over the header: not a note
        section(7, noteOffset, notes.data.size());
    }
    return b.data;
}

std::optional<std::array<std::uint8_t, 52>> ReadMade(const std::string& bytes) {
    TempFolder temp;
    fs::path path = temp.path() / "made";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return platform::ReadFixedFileInfo(Str(path));
}

TEST(ElfVersionNote, FoundInEveryWellFormedLayout) {
    struct Case {
        const char* what;
        ElfOptions options;
    };
    std::vector<Case> cases;
    for (bool is64 : {true, false})
        for (std::size_t align : {std::size_t{4}, std::size_t{8}}) {
            ElfOptions o;
            o.is64 = is64;
            o.align = align;
            cases.push_back({"sections and segments", o});
            o.sections = false;
            cases.push_back({"segments only", o});
            o.sections = true;
            o.segments = false;
            // "Sections only" also drops the GNU note, so the version note is the first one.
            o.otherNoteFirst = false;
            cases.push_back({"sections only", o});
        }
    std::uint8_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.options.is64 ? " ELF64" : " ELF32") + " align " +
                     std::to_string(c.options.align));
        // A fresh seed for each case makes every expected record differ.
        auto record = ReadMade(MakeElf(c.options, seed));
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, Record(seed));
        ++seed;
    }
}

TEST(ElfVersionNote, OtherNotesAndBrokenFilesGiveNothing) {
    std::vector<std::pair<const char*, std::string>> cases;
    ElfOptions o;
    // Same length as the real owner, differing in the last letter, so only the name comparison can
    // reject it.
    o.owner = "VS_VERSION_INFX";
    cases.push_back({"other owner", MakeElf(o, 1)});
    o = {};
    o.type = 2;
    cases.push_back({"other type", MakeElf(o, 1)});
    o = {};
    // 48 bytes is shorter than the 52-byte record.
    o.descSize = 48;
    cases.push_back({"short descriptor", MakeElf(o, 1)});
    o = {};
    o.bigEndian = true;
    cases.push_back({"big-endian", MakeElf(o, 1)});
    o = {};
    std::string good = MakeElf(o, 1);
    {
        std::string bad = good;  // tables far beyond the end of the file
        // Bytes 32 to 47 of an ELF64 header hold phoff and shoff. Setting each byte to 0x7F puts
        // both tables far past the end of the file.
        std::memset(&bad[32], 0x7F, 16);
        cases.push_back({"tables out of the file", bad});
    }
    {
        std::string bad = good;  // note sizes that run past their section
        // The owner name is preceded by namesz, descsz and type, 4 bytes each, so 8 bytes back
        // from the name is descsz, set here to 0xFFFFFFFF.
        std::size_t at = good.find("VS_VERSION_INFO") - 8;
        std::memset(&bad[at], 0xFF, 4);
        // 12 bytes back from "GNU" is that note's namesz. 8 bytes of 0xFF make both its namesz and
        // descsz huge.
        std::size_t gnu = good.find("GNU") - 12;
        std::memset(&bad[gnu], 0xFF, 8);
        cases.push_back({"huge note sizes", bad});
    }
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(ReadMade(bytes)) << what;
}

}  // namespace
