/*
 * Builds difference patches by hand in the layout the patch reader expects: numbers in 7-bit
 * groups, records of three numbers, streams as zstd frames behind a fixed header line.
 * AnnouncingFrame writes its header byte by byte, so its claimed size need not match its content.
 */
#include "PatchCraft.h"

#include <zstd.h>

namespace craft {

std::string Number(std::uint64_t value) {
    std::string out;
    // Low 7 bits first, the top bit marking that more follow: 300 gives 0xAC, then 0x02.
    for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    out.push_back(static_cast<char>(value));
    return out;
}

std::string Record(std::uint64_t add, std::uint64_t fresh, std::int64_t seek) {
    // Zigzag keeps small steps short in either direction: 0 gives 0, -1 gives 1, 1 gives 2, -2
    // gives 3.
    const std::uint64_t zigzag =
        seek < 0 ? ((~static_cast<std::uint64_t>(seek)) << 1) | 1 : static_cast<std::uint64_t>(seek) << 1;
    return Number(add) + Number(fresh) + Number(zigzag);
}

std::string Frame(const std::string& content) {
    // A window over the whole content, as BinaryPatch's maker sets it: the decoder then holds all of it.
    int windowLog = 10;
    while ((std::size_t{1} << windowLog) <= content.size()) ++windowLog;
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    // A compression error yields an empty string instead of a frame.
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

std::string FrameWithoutSize(const std::string& content) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

std::string AnnouncingFrame(std::uint64_t size) {
    // Magic (little-endian), a descriptor for one segment with an 8-byte content size, the size, then one
    // last block of type RLE that repeats one byte 16 times.
    std::string out = "\x28\xB5\x2F\xFD\xE0";
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    // Last-block bit, type 1 in bits 1-2 and size 16 from bit 3: 1 + 2 + 128 = 131, written as
    // three little-endian bytes.
    const std::uint32_t block = 1u | (1u << 1) | (16u << 3);
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((block >> (8 * i)) & 0xFF));
    // The one byte the block repeats.
    out.push_back('\0');
    return out;
}

std::string Difference(const std::array<std::string, 5>& streams) {
    std::array<std::string, 5> frames;
    for (std::size_t i = 0; i < streams.size(); ++i) frames[i] = Frame(streams[i]);
    return DifferenceOfFrames(frames);
}

std::string DifferenceOfFrames(const std::array<std::string, 5>& frames) {
    std::string patch = "vqdiff1\n";
    // Frames follow one another with no length between them.
    for (const std::string& frame : frames) patch += frame;
    return patch;
}

}  // namespace craft
