#include "PortalOptions.h"

#include "AsciiText.h"

namespace portal {

namespace {

// Options and addresses take plain digits: no "+" in front.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
    if (text.starts_with('+')) return std::nullopt;
    const auto value = velquist::ParseInteger(text, low, high);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args, int defaultPort,
                           const std::string& defaultRoot) {
    PortalOptions o;
    o.port = defaultPort;
    o.updateRoot = defaultRoot;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.showHelp = true;
            continue;
        }
        if (a != "--port" && a != "--update-root" && a != "--quit-after")
            return {std::nullopt, "unknown option " + a};
        if (i + 1 >= args.size()) return {std::nullopt, a + " needs a value"};
        const std::string& v = args[++i];
        if (a == "--port") {
            const auto port = ParseInt(v, 0, 65535);
            if (!port) return {std::nullopt, "--port takes a number from 0 to 65535, not " + v};
            o.port = *port;
        } else if (a == "--update-root") {
            if (v.empty()) return {std::nullopt, "--update-root needs a folder"};
            o.updateRoot = v;
        } else {
            const auto seconds = ParseInt(v, 1, 24 * 3600);
            if (!seconds) return {std::nullopt, "--quit-after takes whole seconds from 1 to 86400, not " + v};
            o.quitAfterSeconds = *seconds;
        }
    }
    return {o, {}};
}

int PortFromBase(std::string_view base) {
    constexpr std::string_view kScheme = "http://";
    if (base.substr(0, kScheme.size()) != kScheme) return -1;
    std::string_view host = base.substr(kScheme.size());
    host = host.substr(0, host.find('/'));
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.find(']', colon) != std::string_view::npos) return 80;
    return ParseInt(host.substr(colon + 1), 1, 65535).value_or(-1);
}

const char* UsageText() {
    return "usage: velquist-portal [--port N] [--update-root DIR] [--quit-after SECONDS]\n"
           "  Serves the demo members' portal on 127.0.0.1.\n"
           "  --port N             port to listen on (0 picks a free one); default from the portal base "
           "address\n"
           "  --update-root DIR    folder served under /soft/Velquist/\n"
           "  --quit-after SECONDS stop by itself after that many seconds\n";
}

}  // namespace portal
