#pragma once
// Desktop-entry files (freedesktop.org desktop entry format) as the Linux side writes them for autostart
// entries and shortcuts: value escaping, Exec quoting, a Windows-style command line split, program path
// resolution and an atomic file write. Internal to the posix implementation.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "atomicfile.h"

namespace platform::desktop {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $HOME, or the password database's home folder when it is unset.
inline std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// An XDG base-directory variable: its value when set to an absolute path, otherwise $HOME + fallback.
inline std::string XdgHome(const char* variable, std::string_view fallback) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/" + std::string(fallback);
}

// First absolute entry of a colon-separated XDG list variable, otherwise fallback.
inline std::string XdgFirstDir(const char* variable, const std::string& fallback) {
    if (const char* v = std::getenv(variable); v && *v) {
        std::string_view list(v);
        while (!list.empty()) {
            std::size_t colon = list.find(':');
            std::string_view item = list.substr(0, colon);
            if (!item.empty() && item.front() == '/') return std::string(item);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    return fallback;
}

// The folder itself when it exists; otherwise it is created when its parent exists (the last level only).
// Empty when neither works.
inline bool EnsureLastLevel(const std::string& folder) {
    if (IsDirectory(folder)) return true;
    std::filesystem::path p(folder);
    if (!IsDirectory(p.parent_path().string())) return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || (errno == EEXIST && IsDirectory(folder));
}

// Escapes a value of type string: backslash, newline, tab and carriage return, and blanks at either end
// (which readers may otherwise trim).
inline std::string EscapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                if (first == std::string_view::npos || i < first || i > last)
                    out += "\\s";
                else
                    out += ' ';
                break;
            default:
                out += c;
        }
    }
    return out;
}

inline std::string UnescapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char n = text[++i];
        switch (n) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += n;
        }
    }
    return out;
}

// One argument of an Exec line, always quoted: inside the quotes '"', '`', '$' and '\' take a backslash;
// '%' is doubled because field codes use it. The result is a raw Exec text, still to be escaped as a
// string value.
inline std::string QuoteExecArgument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

inline std::string BuildExec(const std::vector<std::string>& argv) {
    std::string exec;
    for (const std::string& a : argv) {
        if (!exec.empty()) exec += ' ';
        exec += QuoteExecArgument(a);
    }
    return exec;
}

// Splits an Exec text (after string unescaping) into arguments by the desktop-entry quoting rules.
// nullopt when the quoting is broken.
inline std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t' || exec[i] == '\n')) ++i;
        if (i == exec.size()) break;
        std::string arg;
        if (exec[i] == '"') {
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < exec.size()) c = exec[i++];
                arg += c;
            }
            if (!closed) return std::nullopt;
            if (i < exec.size() && exec[i] != ' ' && exec[i] != '\t' && exec[i] != '\n') return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t' && exec[i] != '\n') arg += exec[i++];
        }
        // "%%" stands for one '%'; other field codes are left to the launcher (we never write any).
        std::string plain;
        for (std::size_t k = 0; k < arg.size(); ++k) {
            plain += arg[k];
            if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
        }
        args.push_back(std::move(plain));
    }
    return args;
}

// The program a Windows-style path names on this system: the path itself when it is a file; else the same
// without trailing blanks, without an ".exe" suffix, or with its file name matched regardless of letter
// case in its folder (Windows file names ignore case, and the program's own texts were written for it).
// The blank-trimmed path when nothing matches.
inline std::string ResolveProgram(std::string path) {
    if (IsRegularFile(path)) return path;
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (IsRegularFile(path)) return path;
    std::vector<std::string> candidates{path};
    if (path.size() > 4 && EqualsIgnoreCase(std::string_view(path).substr(path.size() - 4), ".exe"))
        candidates.push_back(path.substr(0, path.size() - 4));
    for (const std::string& candidate : candidates) {
        if (IsRegularFile(candidate)) return candidate;
        std::filesystem::path p(candidate);
        std::string name = p.filename().string();
        std::string folder = p.parent_path().string();
        if (name.empty() || !IsDirectory(folder)) continue;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string other = it->path().filename().string();
            if (EqualsIgnoreCase(other, name) && IsRegularFile(it->path().string()))
                return it->path().string();
        }
    }
    return path;
}

// Splits a Windows command line the way the system's programs take it: the program is either the text in
// the leading double quotes or, unquoted, the shortest blank-separated prefix that names an existing file
// (the whole text when none does); the rest splits at blanks, double quotes grouping, '\"' a quote.
inline std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos) return argv;
    line.remove_prefix(i);
    std::string_view rest;
    if (line.front() == '"') {
        std::size_t close = line.find('"', 1);
        std::string_view program =
            line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        argv.push_back(ResolveProgram(std::string(program)));
        rest = close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
    } else {
        std::size_t end = std::string_view::npos;
        for (std::size_t pos = line.find(' '); pos != std::string_view::npos; pos = line.find(' ', pos + 1)) {
            if (IsRegularFile(ResolveProgram(std::string(line.substr(0, pos))))) {
                end = pos;
                break;
            }
        }
        argv.push_back(ResolveProgram(std::string(line.substr(0, end))));
        rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    std::string arg;
    bool inArg = false, quoted = false;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        char c = rest[k];
        if (c == '\\' && k + 1 < rest.size() && rest[k + 1] == '"') {
            arg += '"';
            inArg = true;
            ++k;
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) argv.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) argv.push_back(arg);
    return argv;
}

// Writes the file in one step through the one writer of the posix layer; an entry whose content and mode
// are already what they should be is left untouched.
inline bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
        static_cast<std::size_t>(st.st_size) == bytes.size()) {
        std::ifstream in(path, std::ios::binary);
        std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && current == bytes) return true;
    }
    return posix::ReplaceFile(path, bytes, mode);
}

// Reads the key of the [Desktop Entry] group of a desktop file (the raw, still escaped value).
inline std::optional<std::string> ReadEntryKey(std::string_view content, std::string_view key) {
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos <= content.size()) {
        std::size_t nl = content.find('\n', pos);
        std::string_view line =
            content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && line.size() > key.size() && line.substr(0, key.size()) == key) {
            std::string_view after = line.substr(key.size());
            std::size_t k = after.find_first_not_of(' ');
            if (k != std::string_view::npos && after[k] == '=') {
                after.remove_prefix(k + 1);
                std::size_t v = after.find_first_not_of(' ');
                return std::string(v == std::string_view::npos ? std::string_view() : after.substr(v));
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return std::nullopt;
}

}  // namespace platform::desktop
