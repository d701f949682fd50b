#pragma once
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

namespace velquist {

class Shell;

// The menu window: never shown, it owns the main menu and holds the items' state (the autostart check
// mark, read once when the window is created, and the visibility of the show item).
class frmMenu : public QWidget {
    Q_OBJECT
public:
    explicit frmMenu(Shell& shell);

    QMenu* mnuMain;
    QAction* mnuShow;
    QAction* space2;
    QAction* mnuSetStart;
    QAction* mnuUpdate;
    QAction* mnuIcon;
    QAction* space1;  // the separator space(1)
    QAction* mnuLink[3];
    QAction* space1_0;  // the separator space1(0)
    QAction* mnuHelp;
    QAction* mnuAbout;
    QAction* mnuQuit;

    QMenu* mnuTray;
    QAction* mnuTrayQuit;

    // Shows or hides the show item together with its separator.
    void SetShowItemsVisible(bool visible);
    // Pops up the main menu at the pointer; the chosen item's action runs once the menu has closed.
    void PopupMainMenu();
    // Runs the action of one item of the main menu.
    void RunItem(QAction* item);

    // Tests choose the item instead of a person (nullptr: the menu was dismissed); an empty function
    // restores the real pop-up.
    static void SetChooserForTesting(std::function<QAction*(QMenu&)> chooser);

private:
    QAction* AddItem(const char* name, const QString& caption);
    QAction* AddSeparator(const char* name);

    void mnuShow_Click();
    void mnuSetStart_Click();
    void mnuUpdate_Click();
    void mnuLink_Click(int index);
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuQuit_Click();

    Shell& shell_;
    bool startChecked_ = false;
};

}  // namespace velquist
