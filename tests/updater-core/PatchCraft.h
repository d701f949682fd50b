#pragma once
// Patches made by hand, as a hostile channel could serve them: the streams of a copy-and-add difference
// packed the way BinaryPatch packs them, with any content, and zstd frames that only announce a size.
#include <array>
#include <cstdint>
#include <string>

namespace craft {

// A variable-length number as the difference's streams hold it (7 bits a byte, low first).
std::string Number(std::uint64_t value);

// A record: `add` bytes from the source, `fresh` new bytes, then a step of `seek`.
std::string Record(std::uint64_t add, std::uint64_t fresh, std::int64_t seek);

// `content` as one zstd frame that announces its size, with a window over all of it as the maker makes
// them (level 1: hostile streams can be large).
std::string Frame(const std::string& content);

// `content` as one zstd frame that does not say its size.
std::string FrameWithoutSize(const std::string& content);

// A frame whose header announces `size` bytes of content while its one block holds a single repeated byte:
// a few bytes that claim any size.
std::string AnnouncingFrame(std::uint64_t size);

// A difference patch of five streams: records, zero runs, other runs, other differences, new bytes.
std::string Difference(const std::array<std::string, 5>& streams);

// The same from frames made elsewhere.
std::string DifferenceOfFrames(const std::array<std::string, 5>& frames);

}  // namespace craft
