#pragma once
// Command line of velquist-portal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portal {

struct PortalOptions {
    int port = 0;              // 0 picks a free port
    std::string updateRoot;    // served under /soft/Velquist/
    int quitAfterSeconds = 0;  // 0: run until interrupted
    bool showHelp = false;
};

struct ParsedOptions {
    std::optional<PortalOptions> options;  // set when the command line is valid
    std::string error;                     // otherwise what is wrong with it
};

// Parses the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args, int defaultPort,
                           const std::string& defaultRoot);

// The port of an address like "http://127.0.0.1:8411" (80 when it names none, -1 when it is not http).
int PortFromBase(std::string_view base);

const char* UsageText();

}  // namespace portal
