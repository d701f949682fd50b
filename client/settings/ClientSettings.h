#pragma once
#include <string>

// The client's own settings in config.ini: whether it starts with the system, what the close button
// does and the scheduled update check. It owns the section and key names; the file in use and the per-user
// copy that takes over where the program folder refuses new files come from ConfigFile.h. Nothing is reported
// to the caller: a missing file or key reads as the default, and a write that cannot be made leaves a trace
// (FailureTrace.h).
namespace velquist {

class ClientSettings {
public:
    enum class CloseChoice { Hide, Exit };

    // True when a settings file exists: the first run has been made, and the close choice may be remembered.
    static bool exist();

    // Startup=1: the autostart entry was written (the tray menu's check mark).
    static bool startupEnabled();
    static void setStartupEnabled(bool enabled);

    // CloseType=1 exits at the close button; any other value hides the window to the tray.
    static CloseChoice closeChoice();
    static void setCloseChoice(CloseChoice choice);

    // UpdateCheck=0 turns the scheduled update check off; absent or any other value leaves it on.
    static bool updateCheckEnabled();

    // NotifiedVersion: the last version the scheduled check announced, "" when none was.
    static std::string notifiedVersion();
    // Stores it; true only when the settings file holds it afterwards (a refused write left a trace).
    static bool setNotifiedVersion(const std::string& version);

    // PortalNotifications: the member's answer to whether the portal's pages may show notifications, asked
    // once; 1 allowed, 0 refused, absent (or anything else) not asked yet.
    enum class NotificationChoice { Unasked, Allowed, Refused };
    static NotificationChoice portalNotifications();
    // Stores the answer; true only when the settings file holds it afterwards.
    static bool setPortalNotifications(NotificationChoice choice);
    // True when the member allowed the portal's notifications.
    static bool portalNotificationsAllowed();
    // PageZoom: the main window's page zoom in percent, 25 to 500; missing, anything but a whole number
    // and a number out of that range read as 100.
    static int pageZoomPercent();
    // Stores it; true only when the settings file holds it afterwards (a refused write left a trace).
    static bool setPageZoomPercent(int percent);
};

}  // namespace velquist
