#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "MainWindowHooks.h"
#include "TrayIcon.h"

class QWidget;

namespace velquist {

class AboutDialog;
class DownloadTrayNotices;
class NotificationPopup;
class PortalNotices;
class MainWindow;
class TrayMenu;
class QuitDialog;
class ScheduledUpdateCheck;
class TerminationWatcher;

// The tray, the main menu and the secondary windows around the main window, and the one way out of
// the program, exitProgram.
class ShellController : public QObject, public MainWindowHooks {
    Q_OBJECT
public:
    explicit ShellController(QObject* parent = nullptr);
    ~ShellController() override;

    // The main window whose tray, menu and dialogs these are (setUpTray records it as well).
    void setMainWindow(MainWindow* window);

    void setUpTray(MainWindow& window) override;
    void popupMainMenuFromButton() override;
    void popupMainMenuAt(QPoint globalPosition) override;
    void closeButtonClicked() override;
    void openNotification() override;
    // Removes the tray icon and closes the pop-up. When the main window was closed by any other path
    // than exitProgram, exitProgram follows once that close has returned: nothing would be left to
    // reach the client by.
    void unload() override;

    // Closes the quit dialog, the main window (its unload removes the tray icon and the pop-up) and the
    // menu window, then ends the process with code 0. Runs once; later calls do nothing.
    void exitProgram();

    // Tray menu request: the show item and its separator visible, then the pop-up.
    void popupMainMenuFromTray();
    // Makes the main window visible and active, where and as large as it was.
    void showMainWindow();
    // Opens an address outside the client, through the main window's browser.
    void openOutside(const QString& address);
    // The About window, modal, until it closes.
    void showAbout();

    // Arms the scheduled update check (ScheduledUpdateCheck.h), whose finds announceUpdate shows.
    void startUpdateChecks();
    // Announces a version the portal offers by a notification at the tray icon, once per version: the
    // version shown is stored (NotifiedVersion) and the same one is not shown again. Without a tray icon
    // nothing is shown and nothing is stored. A click on the notification starts the updater.
    void announceUpdate(const QString& version);
    ScheduledUpdateCheck& updateChecks() { return *updateChecks_; }
    // A page of the hidden main window opened a dialog: a notification at the tray icon says so, and a
    // click on it shows the window with the dialog. Without a tray icon nothing is shown.
    void announcePageDialog();

    TrayIcon& tray() { return tray_; }
    // The portal's notifications and the unread count at the tray icon.
    PortalNotices& portalNotices() { return *portalNotices_; }
    MainWindow* mainWindow() const;
    // The menu window, created at first use.
    TrayMenu& menu();
    TrayMenu* loadedMenu() const;
    NotificationPopup* notification() const;
    QuitDialog* quitDialog() const;
    bool exited() const { return exited_; }

    // Replaces ending the process (QCoreApplication::exit(0)) so that tests can watch the exit happen.
    void setProcessEndForTesting(std::function<void()> end);

private:
    void hideMainWindow();
    QWidget* dialogOwner();

    TrayIcon tray_;
    QPointer<MainWindow> main_;
    std::unique_ptr<TrayMenu> menu_;
    QPointer<NotificationPopup> popup_;
    QPointer<QuitDialog> quit_;
    QPointer<AboutDialog> about_;
    std::unique_ptr<QWidget> dialogOwner_;
    TerminationWatcher* termination_ = nullptr;
    ScheduledUpdateCheck* updateChecks_ = nullptr;
    PortalNotices* portalNotices_ = nullptr;
    DownloadTrayNotices* downloadNotices_ = nullptr;
    bool notificationOpened_ = false;
    bool exited_ = false;
    std::function<void()> processEnd_;
};

}  // namespace velquist
