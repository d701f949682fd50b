#pragma once
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

namespace velquist {

class FrameController;
class MainWindowHooks;
class PictureBox;
class PortalTab;
class TitleButton;
class WebBrowser;

// The client's main window: borderless and skinned, a tiled top bar with icon and title, five picture
// buttons in place of a title bar, two picture tabs that switch the portal page, and the embedded browser
// as its body. Its frame (move, resize, size limits, maximize and restore) is driven by a FrameController.
//
// Object names for tests: "titleButton0".."titleButton4", "portalTab1", "portalTab2", "logo", "windowIcon",
// "topBarTile", "web", "downloadBar" (under the page), and the timer "notificationTimer".
//
// By keyboard: Tab and Shift+Tab go round the visible title buttons, the two tabs and the page, in that
// order (inside the page, through its links first); Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+1 and Ctrl+2 switch
// tabs; the menu key or Shift+F10 on the frame opens the main menu under the menu button. The page has the
// focus when the window opens.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Runs the load: builds the window from the skin, sets up the tray through hooks (may be null in
    // tests), selects the tab SelectedTab and requests the shortcuts. The window is not shown yet.
    explicit MainWindow(MainWindowHooks* hooks, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Covers the screen above a bottom taskbar, saving the geometry it had.
    void maximizeAboveTaskbar();
    // Returns to the geometry saved at the last maximizeAboveTaskbar.
    void restoreSavedGeometry();
    bool isMaximizedAboveTaskbar() const;

    WebBrowser& web();

    // Makes the window visible and active again, at the size and place it had.
    void showFromTray();
    // Hides the window to the tray. Where the desktop has no notification area (nothing would bring the
    // window back but a second start) the window is minimized instead.
    void hideToTray();
    // Whether the desktop has a notification area (the system's answer, or the test's).
    static bool trayAvailable();
    // Replaces the system's answer to "is there a notification area?" for tests; nullopt restores it.
    static void setTrayAvailableForTesting(std::optional<bool> available);

    // Tab selection: opens tab n's portal page in the browser (again, when n is already selected), makes
    // n the selected tab and gives both tabs their pictures.
    void selectTab(std::int16_t n);

    // The background colour taken from the skin.
    QColor backColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadSkin();
    void layOutControls();
    void unload();
    void titleButtonClicked(int index);
    void showMaximizedButtons(bool maximized);
    void notificationDelayElapsed();
    void addKeyboardShortcuts();
    void popupMainMenuUnderButton();
    void selectOtherTab();

    MainWindowHooks* hooks_;
    QColor backColor_;
    bool unloaded_ = false;
    FrameController* frame_ = nullptr;

    PictureBox* topBarTile_ = nullptr;
    PictureBox* windowIcon_ = nullptr;
    std::array<TitleButton*, 5> titleButtons_{};
    std::array<PortalTab*, 3> portalTabs_{};
    PictureBox* logo_ = nullptr;
    WebBrowser* web_ = nullptr;
    QTimer notificationTimer_{this};
};

}  // namespace velquist
