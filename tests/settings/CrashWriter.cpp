// Rewrites one key of an INI file after another, for ever, until the crash test kills it.
//   settings_crash_writer <ini file> <ready marker>
// Or rewrites the client's per-user autostart entry (in $XDG_CONFIG_HOME/autostart) the same way:
//   settings_crash_writer --autostart <program path> <ready marker>
// The ready marker appears after the first completed write.
#include <string>

#include "ConfigFile.h"
#include "CrashFile.h"
#include "RunValue.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--autostart") {
        const std::string program = argv[2];
        for (unsigned long round = 1;; ++round) {
            // Each round's data differs, so every round really writes.
            velquist::SetRegValue(platform::RootKey::CurrentUser, velquist::kRunKey, velquist::kRunValueName,
                                  "\"" + program + "\" /round" + std::to_string(round), velquist::kRegSz);
            if (round == 1) platform::ReplaceFileAtomically(argv[3], "ready");
        }
    }
    if (argc != 3) return 2;
    const std::string file = argv[1];
    const std::string marker = argv[2];
    for (unsigned long round = 1;; ++round) {
        const int key = static_cast<int>(round % crashfile::kKeyCount);
        velquist::WriteIni(crashfile::kSection, crashfile::KeyName(key), crashfile::Value(round), file);
        if (round == 1) platform::ReplaceFileAtomically(marker, "ready");
    }
}
