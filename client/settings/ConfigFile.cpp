#include "ConfigFile.h"

#include "FailureTrace.h"
#include "ProfileFormat.h"
#include "ProgramPaths.h"
#include "platform/paths.h"

namespace velquist {

namespace {

std::string AnsiToUtf8(std::string_view ansi) { return platform::AnsiToUtf8(ansi); }
std::string Utf8ToAnsi(std::string_view utf8) { return platform::Utf8ToAnsi(utf8); }

const ini::AnsiCodec kSystemCodec{&AnsiToUtf8, &Utf8ToAnsi};

}  // namespace

std::string ReadIni(const std::string& section, const std::string& key, const std::string& file) {
    const std::string path = platform::ResolveExistingPath(file);
    const std::optional<std::string> bytes = platform::ReadFileBytes(path);
    if (!bytes) {
        // A missing file is no failure: it reads as the empty text by design.
        if (platform::PathExists(path)) {
            trace::Report(trace::Area::Settings, "cannot read " + path + ": " + platform::LastErrorText());
        }
        return {};
    }
    const std::optional<std::string> value = ini::GetProfileString(*bytes, section, key, kSystemCodec);
    if (!value) return {};
    return ini::FitToBuffer(*value, ini::kReadBufferSize, kSystemCodec);
}

namespace {

// The write itself; false, with a trace, when the file could not be written.
bool WriteIniFile(const std::string& section, const std::string& key, const std::string& value,
                  const std::string& file) {
    const std::string path = platform::ResolveExistingPath(file);
    std::string current;
    if (platform::PathExists(path)) {
        // A file that exists but cannot be read is left alone rather than replaced by one holding the
        // new key alone.
        std::optional<std::string> bytes = platform::ReadFileBytes(path);
        if (!bytes) {
            trace::Report(trace::Area::Settings, "cannot read " + path + ": " + platform::LastErrorText());
            return false;
        }
        current = std::move(*bytes);
    }
    const std::optional<std::string> updated =
        ini::WriteProfileString(current, section, key, value, kSystemCodec);
    if (!updated) return false;
    if (*updated == current && platform::PathExists(path)) return true;
    if (platform::ReplaceFileAtomically(path, *updated)) return true;
    trace::Report(trace::Area::Settings,
                  "cannot write " + key + " to " + path + ": " + platform::LastErrorText());
    return false;
}

}  // namespace

void WriteIni(const std::string& section, const std::string& key, const std::string& value,
              const std::string& file) {
    WriteIniFile(section, key, value, file);
}

void WriteConfigIni(const std::string& section, const std::string& key, const std::string& value) {
    const std::string file = ConfigIniPath();
    if (WriteIniFile(section, key, value, file)) return;
    const std::string user = UserConfigIniPath();
    // Only a program folder that refuses new files moves the settings; a read-only config.ini in a
    // writable folder is the owner's decision and stays refused.
    if (file == user || user.empty() || platform::FolderAcceptsNewFiles(ProgramFolder())) return;
    const std::string folder = user.substr(0, user.find_last_of(platform::PathSeparator()));
    if (!platform::MakeFolders(folder)) {
        trace::Report(trace::Area::Settings, "cannot make " + folder + ": " + platform::LastErrorText());
        return;
    }
    // The per-user copy starts as what the program folder holds, so nothing set there is lost.
    if (std::optional<std::string> seed = platform::ReadFileBytes(platform::ResolveExistingPath(file));
        seed && !platform::ReplaceFileAtomically(user, *seed)) {
        trace::Report(trace::Area::Settings, "cannot write " + user + ": " + platform::LastErrorText());
        return;
    }
    trace::Report(trace::Area::Settings,
                  "the program folder " + ProgramFolder() + " refuses settings; using " + user);
    WriteIniFile(section, key, value, user);
}

}  // namespace velquist
