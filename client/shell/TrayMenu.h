#pragma once
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace velquist {

class ShellController;

// The menu window: never shown, it owns the main menu and holds the items' state (the autostart check
// mark, read once when the window is created, and the visibility of the show item).
class TrayMenu : public QWidget {
    Q_OBJECT
public:
    explicit TrayMenu(ShellController& shell);

    QMenu* mainMenu;
    QAction* showItem;
    QAction* showSeparator;
    QAction* startupItem;
    QAction* updateItem;
    QAction* shortcutItem;
    QAction* linksSeparator;  // the separator space(1)
    QAction* linkItems[3];
    QAction* helpSeparator;  // the separator linksSeparator(0)
    QAction* helpItem;
    QAction* aboutItem;
    QAction* quitItem;

    QMenu* trayMenu;
    QAction* trayQuitItem;

    // Shows or hides the show item together with its separator.
    void setShowItemsVisible(bool visible);
    // Pops up the main menu at the pointer, or at a given place; the chosen item's action runs once the menu
    // has closed.
    void popupMainMenu(std::optional<QPoint> at = std::nullopt);
    // Runs the action of one item of the main menu.
    void runItem(QAction* item);

    // Tests choose the item instead of a person (nullptr: the menu was dismissed); an empty function
    // restores the real pop-up.
    static void setChooserForTesting(std::function<QAction*(QMenu&)> chooser);

private:
    QAction* addItem(const char* name, const QString& caption);
    QAction* addSeparator(const char* name);

    void onShowItem();
    void onStartupItem();
    void onUpdateItem();
    void onLinkItem(int index);
    void onHelpItem();
    void onAboutItem();
    void onQuitItem();

    ShellController& shell_;
    bool startChecked_ = false;
};

}  // namespace velquist
