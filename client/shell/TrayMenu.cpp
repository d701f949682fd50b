#include "TrayMenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "AboutDialog.h"
#include "Autostart.h"
#include "ClientSettings.h"
#include "MessageBox.h"
#include "PortalAddress.h"
#include "ShellController.h"
#include "UpdateNotice.h"

namespace velquist {

namespace {

std::function<QAction*(QMenu&)>& testChooser() {
    static std::function<QAction*(QMenu&)> chooser;
    return chooser;
}

}  // namespace

TrayMenu::TrayMenu(ShellController& shell) : QWidget(nullptr), shell_(shell) {
    setObjectName(QStringLiteral("TrayMenu"));
    setAttribute(Qt::WA_QuitOnClose, false);

    mainMenu = new QMenu(QStringLiteral("主菜单"), this);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    // The shortcut texts stand after a tab: they are shown beside the captions and bind no key.
    showItem = addItem("showItem", QStringLiteral("显示"));
    showSeparator = addSeparator("showSeparator");
    startupItem = addItem("startupItem", QStringLiteral("开机启动(&S)"));
    startupItem->setCheckable(true);
    updateItem = addItem("updateItem", QStringLiteral("在线升级(&U)..."));
    shortcutItem = addItem("shortcutItem", QStringLiteral("桌面快捷图标(&I)"));
    linksSeparator = addSeparator("linksSeparator");
    linkItems[0] = addItem("linkItem0", QStringLiteral("Pelmora"));
    linkItems[1] = addItem("linkItem1", QStringLiteral("单位主页"));
    linkItems[2] = addItem("linkItem2", QStringLiteral("个人资料"));
    helpSeparator = addSeparator("helpSeparator");
    helpItem = addItem("helpItem", QStringLiteral("帮助(&H)\tCtrl+H"));
    aboutItem = addItem("aboutItem", QStringLiteral("关于(&A)\tCtrl+A"));
    quitItem = addItem("quitItem", QStringLiteral("退出(&Q)\tCtrl+Q"));

    trayMenu = new QMenu(QStringLiteral("托盘右键"), this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    trayQuitItem = trayMenu->addAction(QStringLiteral("退出(&Q)"));
    trayQuitItem->setObjectName(QStringLiteral("trayQuitItem"));

    startChecked_ = ClientSettings::startupEnabled();
    startupItem->setChecked(startChecked_);
}

QAction* TrayMenu::addItem(const char* name, const QString& caption) {
    QAction* item = mainMenu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QAction* TrayMenu::addSeparator(const char* name) {
    QAction* separator = mainMenu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

void TrayMenu::setChooserForTesting(std::function<QAction*(QMenu&)> chooser) {
    testChooser() = std::move(chooser);
}

void TrayMenu::setShowItemsVisible(bool visible) {
    showItem->setVisible(visible);
    showSeparator->setVisible(visible);
}

void TrayMenu::popupMainMenu(std::optional<QPoint> at) {
    // A checkable item flips its own mark when chosen; the toggle below owns the mark instead.
    startupItem->setChecked(startChecked_);
    QAction* chosen = testChooser() ? testChooser()(*mainMenu) : mainMenu->exec(at.value_or(QCursor::pos()));
    startupItem->setChecked(startChecked_);
    runItem(chosen);
}

void TrayMenu::runItem(QAction* item) {
    if (item == nullptr || !item->isEnabled()) return;
    if (item == showItem) onShowItem();
    if (item == startupItem) onStartupItem();
    if (item == updateItem) onUpdateItem();
    for (int index = 0; index < 3; ++index) {
        if (item == linkItems[index]) onLinkItem(index);
    }
    if (item == helpItem) onHelpItem();
    if (item == aboutItem) onAboutItem();
    if (item == quitItem) onQuitItem();
}

void TrayMenu::onShowItem() { shell_.showMainWindow(); }

void TrayMenu::onStartupItem() {
    // The check mark shows what the system will do: when the entry could be neither written (machine-wide
    // or, failing that, for this user) nor removed, Startup and the mark stay as they are.
    const bool done = startChecked_ ? Autostart::disable() : Autostart::enable(Autostart::menuCommand());
    if (!done) return;
    ClientSettings::setStartupEnabled(!startChecked_);
    startChecked_ = !startChecked_;
    startupItem->setChecked(startChecked_);
}

void TrayMenu::onUpdateItem() { startUpdater(); }

void TrayMenu::onLinkItem(int index) {
    static const char* const kPaths[] = {"", "/ckcompany.php", "/cp.php?ac=profile"};
    shell_.openOutside(portalAddress(kPaths[index]));
}

void TrayMenu::onHelpItem() { shell_.openOutside(portalAddress("/space-1-do-blog-classid-692-view-me")); }

void TrayMenu::onAboutItem() { shell_.showAbout(); }

void TrayMenu::onQuitItem() {
    const auto answer =
        MessageBox::Show(nullptr, QStringLiteral("是否确认退出？"), QStringLiteral("Orrinda"),
                         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) shell_.exitProgram();
}

}  // namespace velquist
