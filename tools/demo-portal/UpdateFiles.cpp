/*
 * Turns the decoded path after the update prefix into a file under the update root in two passes.
 * First a textual check of every segment runs before the file system is touched. Then a canonical
 * resolution follows links, and the result must still land strictly below the canonical root.
 * Refused marks a name that leaves the root; Missing marks anything absent or not a regular file.
 */
#include "UpdateFiles.h"

#include <algorithm>
#include <system_error>

#include "AsciiText.h"

namespace portal {

namespace fs = std::filesystem;

namespace {

bool SegmentsAreSafe(std::string_view relative) {
    if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        // When no slash is left, slash - start is huge and substr takes the rest. A leading,
        // trailing or doubled slash yields an empty segment and is refused.
        const std::string_view segment = relative.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool IsInside(const fs::path& root, const fs::path& file) {
    const auto r = std::distance(root.begin(), root.end());
    const auto f = std::distance(file.begin(), file.end());
    // The comparison goes component by component, so root /srv/upd does not contain /srv/update/x.
    // The root itself (f == r) does not count as inside.
    return f > r && std::equal(root.begin(), root.end(), file.begin());
}

}  // namespace

UpdateFile ResolveUpdateFile(const fs::path& root, std::string_view relative) {
    if (relative.empty()) return {UpdateLookup::Missing, {}};
    if (!SegmentsAreSafe(relative)) return {UpdateLookup::Refused, {}};
    std::error_code ec;
    // canonical fails on a path that does not exist, so an absent root or file ends as Missing
    // rather than Refused.
    const fs::path canonicalRoot = fs::canonical(root, ec);
    if (ec) return {UpdateLookup::Missing, {}};
    const fs::path file = fs::canonical(canonicalRoot / fs::path(std::string(relative)), ec);
    if (ec) return {UpdateLookup::Missing, {}};
    if (!IsInside(canonicalRoot, file)) return {UpdateLookup::Refused, {}};
    if (!fs::is_regular_file(file, ec)) return {UpdateLookup::Missing, {}};
    return {UpdateLookup::Found, file};
}

const char* UpdateContentType(const fs::path& file) {
    // The extension is lowered first, so "Channel.INI" is served as text.
    const std::string ext = velquist::AsciiLowered(file.extension().string());
    // The manifest of a signed channel and its signature are text too (UTF-8 and base64).
    if (ext == ".ini" || ext == ".txt" || ext == ".manifest" || ext == ".sig")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace portal
