/*
 * Reads and writes INI values on top of the ini profile routines, with file access through the
 * platform helpers. Both operations first resolve the given path to an existing file. Both pass
 * one codec, so the files' ANSI text converts to and from UTF-8. A write reads the current bytes,
 * rewrites them in memory and replaces the whole file.
 */
#include "modRWIni.h"

#include "IniProfile.h"
#include "platform/paths.h"

namespace velquist {

namespace {

std::string AnsiToUtf8(std::string_view ansi) { return platform::AnsiToUtf8(ansi); }
std::string Utf8ToAnsi(std::string_view utf8) { return platform::Utf8ToAnsi(utf8); }

// Every ini call gets this codec, which converts between ANSI and UTF-8 through the platform's
// converters.
const ini::AnsiCodec kSystemCodec{&AnsiToUtf8, &Utf8ToAnsi};

}  // namespace

std::string ReadIni(const std::string& section, const std::string& key, const std::string& file) {
    const std::optional<std::string> bytes = platform::ReadFileBytes(platform::ResolveExistingPath(file));
    if (!bytes) return {};
    const std::optional<std::string> value = ini::GetProfileString(*bytes, section, key, kSystemCodec);
    if (!value) return {};
    // The value is cut as a fixed-size read buffer would cut it.
    return ini::FitToBuffer(*value, ini::kReadBufferSize, kSystemCodec);
}

void WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file) {
    const std::string path = platform::ResolveExistingPath(file);
    std::string current;
    if (platform::PathExists(path)) {
        // A file that exists but cannot be read is left alone rather than replaced by one holding the
        // new key alone.
        std::optional<std::string> bytes = platform::ReadFileBytes(path);
        if (!bytes) return;
        current = std::move(*bytes);
    }
    const std::optional<std::string> updated =
        ini::WriteProfileString(current, section, key, value, kSystemCodec);
    // A rewrite that fails writes nothing. An unchanged text skips the write only when the file
    // exists, so a missing file is still created.
    if (!updated || (*updated == current && platform::PathExists(path))) return;
    platform::ReplaceFileAtomically(path, *updated);
}

}  // namespace velquist
