/*
 * Builds the client's main and tray menus on a widget that is never shown, and runs the action of
 * whichever main-menu item is chosen. PopupMainMenu opens the main menu, or asks the test chooser,
 * then hands the chosen item to RunItem. RunItem calls the matching handler, most of which act
 * through Shell. The autostart item's mark follows startChecked_, read from the Startup key of the
 * config file when the menu is built. It flips only after both the autostart entry and the config
 * file have been updated.
 */
#include "frmMenu.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QProcess>

#include "MessageBox.h"
#include "Shell.h"
#include "frmAbout.h"
#include "mdlRegistry.h"
#include "modGlobal.h"
#include "modRWIni.h"
#include "platform/paths.h"
#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

// A function-local static, so every frmMenu shares one chooser; it stays empty unless a test sets
// one.
std::function<QAction*(QMenu&)>& Chooser() {
    static std::function<QAction*(QMenu&)> chooser;
    return chooser;
}

QString PortalAddress(const char* path) {
    return QString::fromUtf8(build::kPortalBase) + QString::fromUtf8(path);
}

}  // namespace

frmMenu::frmMenu(Shell& shell) : QWidget(nullptr), shell_(shell) {
    setObjectName(QStringLiteral("frmMenu"));
    setAttribute(Qt::WA_QuitOnClose, false);

    mnuMain = new QMenu(QStringLiteral("主菜单"), this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    // The shortcut texts stand after a tab: they are shown beside the captions and bind no key.
    mnuShow = AddItem("mnuShow", QStringLiteral("显示"));
    space2 = AddSeparator("space2");
    mnuSetStart = AddItem("mnuSetStart", QStringLiteral("开机启动(&S)"));
    mnuSetStart->setCheckable(true);
    mnuUpdate = AddItem("mnuUpdate", QStringLiteral("在线升级(&U)..."));
    mnuIcon = AddItem("mnuIcon", QStringLiteral("桌面快捷图标(&I)"));
    space1 = AddSeparator("space1");
    mnuLink[0] = AddItem("mnuLink0", QStringLiteral("Pelmora"));
    mnuLink[1] = AddItem("mnuLink1", QStringLiteral("单位主页"));
    mnuLink[2] = AddItem("mnuLink2", QStringLiteral("个人资料"));
    space1_0 = AddSeparator("space1_0");
    mnuHelp = AddItem("mnuHelp", QStringLiteral("帮助(&H)\tCtrl+H"));
    mnuAbout = AddItem("mnuAbout", QStringLiteral("关于(&A)\tCtrl+A"));
    mnuQuit = AddItem("mnuQuit", QStringLiteral("退出(&Q)\tCtrl+Q"));

    mnuTray = new QMenu(QStringLiteral("托盘右键"), this);
    mnuTray->setObjectName(QStringLiteral("mnuTray"));
    mnuTrayQuit = mnuTray->addAction(QStringLiteral("退出(&Q)"));
    mnuTrayQuit->setObjectName(QStringLiteral("mnuTrayQuit"));

    // Any Startup value other than "1" leaves the mark clear.
    startChecked_ = ReadIni("CONFIG", "Startup", ConfigIniPath()) == "1";
    mnuSetStart->setChecked(startChecked_);
}

QAction* frmMenu::AddItem(const char* name, const QString& caption) {
    QAction* item = mnuMain->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QAction* frmMenu::AddSeparator(const char* name) {
    QAction* separator = mnuMain->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

void frmMenu::SetChooserForTesting(std::function<QAction*(QMenu&)> chooser) {
    Chooser() = std::move(chooser);
}

void frmMenu::SetShowItemsVisible(bool visible) {
    mnuShow->setVisible(visible);
    space2->setVisible(visible);
}

void frmMenu::PopupMainMenu() {
    // A checkable item flips its own mark when chosen; the toggle below owns the mark instead.
    mnuSetStart->setChecked(startChecked_);
    // With a chooser set no menu is shown; whatever the chooser returns, nullptr included, is
    // taken as the choice.
    QAction* chosen = Chooser() ? Chooser()(*mnuMain) : mnuMain->exec(QCursor::pos());
    // Undoes the flip that choosing the item made, so only mnuSetStart_Click changes the mark.
    mnuSetStart->setChecked(startChecked_);
    RunItem(chosen);
}

void frmMenu::RunItem(QAction* item) {
    // nullptr (the menu was dismissed) and disabled items do nothing; separators and items without
    // a handler here match none of the tests.
    if (item == nullptr || !item->isEnabled()) return;
    if (item == mnuShow) mnuShow_Click();
    if (item == mnuSetStart) mnuSetStart_Click();
    if (item == mnuUpdate) mnuUpdate_Click();
    // Each of the three link items passes its own index, 0 to 2, to mnuLink_Click.
    for (int index = 0; index < 3; ++index) {
        if (item == mnuLink[index]) mnuLink_Click(index);
    }
    if (item == mnuHelp) mnuHelp_Click();
    if (item == mnuAbout) mnuAbout_Click();
    if (item == mnuQuit) mnuQuit_Click();
}

void frmMenu::mnuShow_Click() { shell_.ShowMainWindow(); }

void frmMenu::mnuSetStart_Click() {
    // The check mark shows what the system will do: when the entry could be neither written (machine-wide
    // or, failing that, for this user) nor removed, Startup and the mark stay as they are.
    std::string startup;
    if (startChecked_) {
        if (!DeleteAutostartValue(kRunKeyMenu)) return;
        startup = "0";
    } else {
        // The command is the client's path under the program folder, followed by /start.
        const std::string command = "\"" + ProgramPath("\\" + ClientExeName()) + " \"" + " /start";
        if (!SetAutostartValue(kRunKeyMenu, command)) return;
        startup = "1";
    }
    WriteConfigIni("CONFIG", "Startup", startup);
    startChecked_ = !startChecked_;
    mnuSetStart->setChecked(startChecked_);
}

void frmMenu::mnuUpdate_Click() {
    const std::string updater = ProgramPath("\\" + UpdaterExeName());
    const QString path = QString::fromStdString(updater);
    QString problem;
    if (!platform::FileExists(updater)) {
        problem = QStringLiteral("找不到升级程序：\n%1\n\n请重新安装 Orrinda 后再试。");
    } else {
        QProcess process;
        process.setProgram(path);
        process.setWorkingDirectory(QString::fromStdString(AppPath()));
        // startDetached leaves the updater running on its own, apart from this short-lived
        // QProcess object.
        if (!process.startDetached()) problem = QStringLiteral("无法启动升级程序：\n%1");
    }
    // Both messages hold %1, which is filled with the updater's path in native separators.
    if (!problem.isEmpty()) {
        MessageBox::Show(nullptr, problem.arg(QDir::toNativeSeparators(path)), QStringLiteral("Orrinda"),
                         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
    }
}

void frmMenu::mnuLink_Click(int index) {
    // Index 0 has an empty path, so the first link opens the portal base address itself.
    static const char* const kPaths[] = {"", "/ckcompany.php", "/cp.php?ac=profile"};
    shell_.OpenOutside(PortalAddress(kPaths[index]));
}

void frmMenu::mnuHelp_Click() { shell_.OpenOutside(PortalAddress("/space-1-do-blog-classid-692-view-me")); }

void frmMenu::mnuAbout_Click() { shell_.ShowAbout(); }

void frmMenu::mnuQuit_Click() {
    const auto answer =
        MessageBox::Show(nullptr, QStringLiteral("是否确认退出？"), QStringLiteral("Orrinda"),
                         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Yes is the default button; any answer but Yes leaves the program running.
    if (answer == QMessageBox::Yes) shell_.ExitProgram();
}

}  // namespace velquist
