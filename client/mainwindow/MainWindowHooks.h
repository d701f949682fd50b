#pragma once
#include <QPoint>

namespace velquist {

class MainWindow;

// What the main window asks of the tray, menu and secondary windows. The shell implements it; the main
// window only calls it, so the window and its tests do not depend on the shell.
class MainWindowHooks {
public:
    virtual ~MainWindowHooks() = default;

    // Load step: switch the tray icon on and attach it to the window with the tip text.
    virtual void setUpTray(MainWindow& window) = 0;
    // Click on window button 0: hide the show item and its separator, pop up the main menu at the pointer.
    virtual void popupMainMenuFromButton() = 0;
    // The same from the keyboard or a screen reader: the menu opens at globalPosition (under the button).
    virtual void popupMainMenuAt(QPoint globalPosition) {
        Q_UNUSED(globalPosition);
        popupMainMenuFromButton();
    }
    // Click on window button 4: the close behaviour (hide, exit, or ask through the quit dialog).
    virtual void closeButtonClicked() = 0;
    // First tick of the window's 20-second timer: open the notification pop-up.
    virtual void openNotification() = 0;
    // The window unloads, by whatever path: remove the tray icon, close the notification pop-up.
    virtual void unload() = 0;
};

}  // namespace velquist
