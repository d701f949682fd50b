#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "PageNotification.h"

namespace velquist {

class TrayIcon;

// The portal's notifications at the tray icon: each one the portal's page sends (once the member allowed
// them) is shown as a notification of the system beside the icon with its title, text and icon; a click
// on it shows the main window and passes the click to the page. A newer one replaces the one shown. Where
// the desktop has no notification area none is shown (logged; the page hears that it closed).
//
// It also reads the unread count of the main window's page title ("(3) 站内消息") onto the tray icon.
class PortalNotices : public QObject {
    Q_OBJECT
public:
    // showMainWindow: the shell's way to show the main window from the tray.
    PortalNotices(TrayIcon& tray, std::function<void()> showMainWindow, QObject* parent = nullptr);
    ~PortalNotices() override;

    // Shows notification at the tray icon (what the page engine calls).
    void present(std::unique_ptr<PageNotification> notification);
    // The main window's page has this title now.
    void showTitle(const QString& title);

    // The notification shown and not yet clicked or closed; null when none.
    PageNotification* current() const;

private:
    void onClicked();
    void forget();

    TrayIcon& tray_;
    std::function<void()> showMainWindow_;
    std::unique_ptr<PageNotification> current_;
};

}  // namespace velquist
