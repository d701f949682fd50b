/*
 * Turns Windows-style command lines and paths into desktop-entry text, and reads and writes such
 * entries. Folder lookups take their answer from the environment, falling back to the password
 * database or to a given default. A command line is split (each program path resolved against the
 * file system), every argument is quoted into an Exec text, and that text is escaped as a string
 * value; reading goes the other way through key lookup and unescaping. Writes compare against the
 * file on disk first and reach the posix layer's single writer only when something differs.
 */
#include "desktopentry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "AsciiText.h"
#include "files.h"

namespace platform::desktop {

namespace {

// One argument of an Exec line, always quoted: inside the quotes '"', '`', '$' and '\' take a backslash;
// '%' is doubled because field codes use it. The result is a raw Exec text, still to be escaped as a
// string value.
std::string QuoteExecArgument(std::string_view arg) {
    // The quotes are always added, so an empty argument still comes out as one argument ("").
    std::string out = "\"";
    for (char c : arg) {
        // Example: 50% $HOME becomes "50%% \$HOME".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string HomeFolder() {
    // An empty HOME counts as unset, so the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string XdgHome(const char* variable, std::string_view fallback) {
    // A relative value is ignored, as the XDG rules require absolute paths.
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    std::string home = HomeFolder();
    // Without a home this returns empty rather than "/" + fallback, which would point into the
    // root.
    if (home.empty()) return {};
    return home + "/" + std::string(fallback);
}

std::string XdgFirstDir(const char* variable, const std::string& fallback) {
    if (const char* v = std::getenv(variable); v && *v) {
        std::string_view list(v);
        while (!list.empty()) {
            std::size_t colon = list.find(':');
            std::string_view item = list.substr(0, colon);
            // Empty and relative items are skipped: ":rel:/etc/xdg2:/x" gives "/etc/xdg2".
            if (!item.empty() && item.front() == '/') return std::string(item);
            // The last item has no colon after it, so the scan ends here.
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    return fallback;
}

bool EnsureLastLevel(const std::string& folder) {
    if (posix::IsDirectory(folder)) return true;
    std::filesystem::path p(folder);
    // Only the last level is made: a missing parent fails rather than creating a chain of folders.
    if (!posix::IsDirectory(p.parent_path().string())) return false;
    // EEXIST is accepted only when the path now really is a folder, as another process may have
    // made it between the check and mkdir.
    return ::mkdir(folder.c_str(), 0755) == 0 || (errno == EEXIST && posix::IsDirectory(folder));
}

std::string EscapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Blanks before first or after last are the leading and trailing ones; for all-blank text both
    // are npos and every blank is escaped.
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
                // Example: "  a b " becomes "\s\sa b\s".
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

std::string UnescapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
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
                // An unknown escape such as "\;" keeps its backslash, so it survives unchanged.
                out += '\\';
                out += n;
        }
    }
    return out;
}

std::string BuildExec(const std::vector<std::string>& argv) {
    std::string exec;
    for (const std::string& a : argv) {
        // Blanks go only between arguments; an empty argv gives an empty Exec.
        if (!exec.empty()) exec += ' ';
        exec += QuoteExecArgument(a);
    }
    return exec;
}

std::string ResolveProgram(std::string path) {
    // The exact path is tried before trimming, so a file whose name really ends in a blank is
    // still found.
    if (posix::IsRegularFile(path)) return path;
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (posix::IsRegularFile(path)) return path;
    std::vector<std::string> candidates{path};
    // The size > 4 test keeps a bare ".exe" from turning into an empty name; "Setup.EXE" also adds
    // "Setup".
    if (path.size() > 4 &&
        velquist::EqualsIgnoreAsciiCase(std::string_view(path).substr(path.size() - 4), ".exe"))
        candidates.push_back(path.substr(0, path.size() - 4));
    // Candidates in order: the trimmed path, then the one without ".exe"; each first as it stands,
    // then by a case-blind match in its folder.
    for (const std::string& candidate : candidates) {
        if (posix::IsRegularFile(candidate)) return candidate;
        std::filesystem::path p(candidate);
        std::string name = p.filename().string();
        std::string folder = p.parent_path().string();
        if (name.empty() || !posix::IsDirectory(folder)) continue;
        std::error_code ec;
        // The error_code form ends the scan on an unreadable folder without throwing.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string other = it->path().filename().string();
            if (velquist::EqualsIgnoreAsciiCase(other, name) && posix::IsRegularFile(it->path().string()))
                return it->path().string();
        }
    }
    return path;
}

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos) return argv;
    line.remove_prefix(i);
    std::string_view rest;
    if (line.front() == '"') {
        // Without a closing quote the program runs to the end of the line and no arguments remain.
        std::size_t close = line.find('"', 1);
        std::string_view program =
            line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        argv.push_back(ResolveProgram(std::string(program)));
        rest = close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
    } else {
        std::size_t end = std::string_view::npos;
        // Blanks are tried left to right, so the shortest prefix that resolves to a file wins: for
        // "/opt/my app/run -x", if "/opt/my app/run" is a file the program is that and the rest is
        // " -x".
        for (std::size_t pos = line.find(' '); pos != std::string_view::npos; pos = line.find(' ', pos + 1)) {
            if (posix::IsRegularFile(ResolveProgram(std::string(line.substr(0, pos))))) {
                end = pos;
                break;
            }
        }
        argv.push_back(ResolveProgram(std::string(line.substr(0, end))));
        // The rest keeps its leading blank; the blank handling below skips it.
        rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    }
    std::string arg;
    bool inArg = false, quoted = false;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        char c = rest[k];
        // \" adds a literal quote and starts an argument even when nothing else follows.
        if (c == '\\' && k + 1 < rest.size() && rest[k + 1] == '"') {
            arg += '"';
            inArg = true;
            ++k;
        } else if (c == '"') {
            // A quote only toggles grouping but still marks an argument, so "" yields an empty
            // argument.
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // Runs of blanks produce no empty arguments, because inArg is false after the first.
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

bool ReplaceFileIfChanged(const std::string& path, std::string_view bytes, mode_t mode) {
    struct stat st {};
    // The cheap checks (regular file, same permission bits, same size) come first; only then is
    // the content read and compared.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
        static_cast<std::size_t>(st.st_size) == bytes.size()) {
        std::ifstream in(path, std::ios::binary);
        std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A failed read falls through to a rewrite rather than counting as equal.
        if (in && current == bytes) return true;
    }
    return posix::ReplaceFile(path, bytes, mode);
}

std::optional<std::string> ReadEntryKey(std::string_view content, std::string_view key) {
    bool inGroup = false;
    std::size_t pos = 0;
    // The <= lets a last line without a newline be read; the npos break ends the loop.
    while (pos <= content.size()) {
        std::size_t nl = content.find('\n', pos);
        std::string_view line =
            content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // CRLF line ends are accepted.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Any group header switches the state, so only keys inside [Desktop Entry] count and a
            // later group ends it.
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && line.size() > key.size() && line.substr(0, key.size()) == key) {
            std::string_view after = line.substr(key.size());
            std::size_t k = after.find_first_not_of(' ');
            // Only blanks may sit between key and '=', so "Exec" does not match "ExecX=...": "Exec
            // = a b" gives "a b".
            if (k != std::string_view::npos && after[k] == '=') {
                after.remove_prefix(k + 1);
                std::size_t v = after.find_first_not_of(' ');
                // "Exec=" gives an empty string, not nullopt; trailing blanks are kept. The first
                // match wins, and later duplicates are ignored.
                return std::string(v == std::string_view::npos ? std::string_view() : after.substr(v));
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return std::nullopt;
}

}  // namespace platform::desktop
