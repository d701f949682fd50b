#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "ShellHooks.h"
#include "TrayIcon.h"

class QWidget;

namespace velquist {

class frmAbout;
class frmAD;
class frmMain;
class frmMenu;
class frmQuit;
class TerminationWatcher;

// The tray, the main menu and the secondary windows around the main window, and the one way out of
// the program, ExitProgram.
class Shell : public QObject, public ShellHooks {
    Q_OBJECT
public:
    explicit Shell(QObject* parent = nullptr);
    ~Shell() override;

    // The main window whose tray, menu and dialogs these are (TraySetup records it as well).
    void SetMainWindow(frmMain* window);

    void TraySetup(frmMain& window) override;
    void PopupMainMenuFromButton() override;
    void CloseButton() override;
    void OpenNotification() override;
    // Removes the tray icon and closes the pop-up. When the main window was closed by any other path
    // than ExitProgram, ExitProgram follows once that close has returned: nothing would be left to
    // reach the client by.
    void Unload() override;

    // Closes the quit dialog, the main window (its unload removes the tray icon and the pop-up) and the
    // menu window, then ends the process with code 0. Runs once; later calls do nothing.
    void ExitProgram();

    // Tray menu request: the show item and its separator visible, then the pop-up.
    void PopupMainMenuFromTray();
    // Makes the main window visible and active, where and as large as it was.
    void ShowMainWindow();
    // Opens an address outside the client, through the main window's browser.
    void OpenOutside(const QString& address);
    // The About window, modal, until it closes.
    void ShowAbout();

    TrayIcon& tray() { return tray_; }
    frmMain* mainWindow() const;
    // The menu window, created at first use.
    frmMenu& menu();
    frmMenu* loadedMenu() const;
    frmAD* notification() const;
    frmQuit* quitDialog() const;
    bool exited() const { return exited_; }

    // Replaces ending the process (QCoreApplication::exit(0)) so that tests can watch the exit happen.
    void SetProcessEndForTesting(std::function<void()> end);

private:
    void HideMainWindow();
    QWidget* DialogOwner();

    TrayIcon tray_;
    QPointer<frmMain> main_;
    QPointer<frmMenu> menu_;
    QPointer<frmAD> ad_;
    QPointer<frmQuit> quit_;
    QPointer<frmAbout> about_;
    QPointer<QWidget> dialogOwner_;
    TerminationWatcher* termination_ = nullptr;
    bool notificationOpened_ = false;
    bool exited_ = false;
    std::function<void()> processEnd_;
};

}  // namespace velquist
