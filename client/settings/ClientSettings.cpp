#include "ClientSettings.h"

#include "AsciiText.h"
#include "ConfigFile.h"
#include "ProgramPaths.h"
#include "platform/paths.h"

namespace velquist {

namespace {

// Sections match regardless of case, so both spellings name one section; each key keeps the spelling it
// has always been written with, so that a new file looks as it always has.
constexpr const char* kStartupSection = "CONFIG";
constexpr const char* kCloseSection = "Config";
constexpr const char* kStartupKey = "Startup";
constexpr const char* kCloseKey = "CloseType";
constexpr const char* kUpdateCheckKey = "UpdateCheck";
constexpr const char* kNotifiedVersionKey = "NotifiedVersion";
constexpr const char* kPortalNotificationsKey = "PortalNotifications";
constexpr const char* kPageZoomKey = "PageZoom";
constexpr int kDefaultPageZoom = 100;
constexpr int kMinPageZoom = 25;
constexpr int kMaxPageZoom = 500;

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

bool ClientSettings::updateCheckEnabled() {
    return ReadIni(kCloseSection, kUpdateCheckKey, ConfigIniPath()) != "0";
}

std::string ClientSettings::notifiedVersion() {
    return ReadIni(kCloseSection, kNotifiedVersionKey, ConfigIniPath());
}

bool ClientSettings::setNotifiedVersion(const std::string& version) {
    WriteConfigIni(kCloseSection, kNotifiedVersionKey, version);
    // The write reports nothing: what the file holds afterwards says whether it took.
    return notifiedVersion() == version;
}

ClientSettings::NotificationChoice ClientSettings::portalNotifications() {
    const std::string value = ReadIni(kCloseSection, kPortalNotificationsKey, ConfigIniPath());
    if (value == "1") return NotificationChoice::Allowed;
    if (value == "0") return NotificationChoice::Refused;
    return NotificationChoice::Unasked;
}

bool ClientSettings::setPortalNotifications(NotificationChoice choice) {
    if (choice == NotificationChoice::Unasked) return false;
    WriteConfigIni(kCloseSection, kPortalNotificationsKey, choice == NotificationChoice::Allowed ? "1" : "0");
    return portalNotifications() == choice;
}

bool ClientSettings::portalNotificationsAllowed() {
    return portalNotifications() == NotificationChoice::Allowed;
}

int ClientSettings::pageZoomPercent() {
    const auto percent =
        ParseInteger(ReadIni(kCloseSection, kPageZoomKey, ConfigIniPath()), kMinPageZoom, kMaxPageZoom);
    return percent ? static_cast<int>(*percent) : kDefaultPageZoom;
}

bool ClientSettings::setPageZoomPercent(int percent) {
    WriteConfigIni(kCloseSection, kPageZoomKey, std::to_string(percent));
    return pageZoomPercent() == percent;
}

}  // namespace velquist
