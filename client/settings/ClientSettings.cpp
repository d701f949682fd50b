#include "ClientSettings.h"

#include "ConfigFile.h"
#include "ProgramFolder.h"
#include "platform/paths.h"

namespace velquist {

namespace {

// Sections match regardless of case, so both spellings name one section; each key keeps the spelling it
// has always been written with, so that a new file looks as it always has.
constexpr const char* kStartupSection = "CONFIG";
constexpr const char* kCloseSection = "Config";
constexpr const char* kStartupKey = "Startup";
constexpr const char* kCloseKey = "CloseType";

}  // namespace

bool ClientSettings::exist() { return platform::FileExists(ConfigIniPath()); }

bool ClientSettings::startupEnabled() {
    return ReadIni(kStartupSection, kStartupKey, ConfigIniPath()) == "1";
}

void ClientSettings::setStartupEnabled(bool enabled) {
    WriteConfigIni(kStartupSection, kStartupKey, enabled ? "1" : "0");
}

ClientSettings::CloseChoice ClientSettings::closeChoice() {
    return ReadIni(kCloseSection, kCloseKey, ConfigIniPath()) == "1" ? CloseChoice::Exit : CloseChoice::Hide;
}

void ClientSettings::setCloseChoice(CloseChoice choice) {
    WriteConfigIni(kCloseSection, kCloseKey, choice == CloseChoice::Exit ? "1" : "0");
}

}  // namespace velquist
