#include <QtTest>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

#include "Autostart.h"
#include "ConfigFile.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "NotificationPopup.h"
#include "ProgramNames.h"
#include "ProgramPaths.h"
#include "RunValue.h"
#include "ShellController.h"
#include "ShellTestEnv.h"
#include "TrayMenu.h"
#include "WebBrowser.h"
#include "platform/registry.h"
#include "velquist/BuildConfig.h"

using namespace velquist;

namespace {

std::optional<std::string> RunValue() {
    auto key = platform::RegistryKey::Open(platform::RootKey::LocalMachine, kRunKey);
    if (!key) return std::nullopt;
    return key->GetString(kRunValueName);
}

QString Portal(const char* path) { return QString::fromUtf8(build::kPortalBase) + QString::fromUtf8(path); }

bool OnWindows() { return QSysInfo::productType() == QLatin1String("windows"); }

// Chooses the item with the given object name at the next pop-up, recording what the menu showed.
struct Choice {
    QString item;
    bool showVisible = false;
    bool separatorVisible = false;
    int popups = 0;
};

void ChooseNext(Choice& choice) {
    TrayMenu::setChooserForTesting([&choice](QMenu& menu) -> QAction* {
        ++choice.popups;
        choice.showVisible = menu.findChild<QAction*>(QStringLiteral("showItem"))->isVisible();
        choice.separatorVisible = menu.findChild<QAction*>(QStringLiteral("showSeparator"))->isVisible();
        return choice.item.isEmpty() ? nullptr : menu.findChild<QAction*>(choice.item);
    });
}

}  // namespace

class ShellMenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuHoldsItemsInOrder();
    void checkMarkFollowsStartupExactlyOne_data();
    void checkMarkFollowsStartupExactlyOne();
    void checkMarkIsReadOnceAtFirstUse();
    void toggleWritesRunValueThenStartup_data();
    void toggleWritesRunValueThenStartup();
#ifndef Q_OS_WIN
    // Wine lets every user write HKEY_LOCAL_MACHINE, so the refused machine-wide Run value that this case
    // needs cannot be set up in the Windows build's runs.
    void toggleTakesEffectOrChangesNothing();
#endif
    void buttonHidesShowItemAndTrayShowsIt();
    void trayGestures();
    void linksOpenOutsideAndKeepMainPage();
    void iconItemChangesNothing();
    void shortcutKeysTriggerNothing();
    void updateStartsUpdaterOncePerChoice();
    void updateMissingOrBrokenTellsUser_data();
    void updateMissingOrBrokenTellsUser();
    void quitNoKeepsEverything();
    void quitYesEndsProgram();
    void quitYesUnloadsHiddenMainWindow();

private:
    QStringList opened_;
};

void ShellMenuTest::init() {
    opened_.clear();
    WebBrowser::setOpenOutsideHandlerForTesting([this](const QString& address) { opened_ << address; });
    MessageBox::ClearShown();
    QFile::remove(test::machineAutostartFolder() + QStringLiteral("/Velquist.desktop"));
}

void ShellMenuTest::cleanup() {
    TrayMenu::setChooserForTesting({});
    WebBrowser::setOpenOutsideHandlerForTesting({});
    // On Windows the Run value lives in the registry, which outlives the test's temporary folders.
    if (OnWindows()) QVERIFY(DeleteAutostartValue(kRunKey));
}

void ShellMenuTest::menuHoldsItemsInOrder() {
    test::newProgramFolder(QStringLiteral("order"), false);
    ShellController shell;
    TrayMenu& menu = shell.menu();
    QCOMPARE(menu.mainMenu->title(), QStringLiteral("主菜单"));
    QVERIFY(!menu.isVisible());
    const QList<QPair<QString, QString>> expected = {
        {"showItem", "显示"},
        {"showSeparator", ""},
        {"startupItem", "开机启动(&S)"},
        {"updateItem", "在线升级(&U)..."},
        {"shortcutItem", "桌面快捷图标(&I)"},
        {"linksSeparator", ""},
        {"linkItem0", "Pelmora"},
        {"linkItem1", "单位主页"},
        {"linkItem2", "个人资料"},
        {"helpSeparator", ""},
        {"helpItem", "帮助(&H)\tCtrl+H"},
        {"aboutItem", "关于(&A)\tCtrl+A"},
        {"quitItem", "退出(&Q)\tCtrl+Q"},
    };
    const QList<QAction*> actions = menu.mainMenu->actions();
    QCOMPARE(actions.size(), expected.size());
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->objectName(), expected[i].first);
        QCOMPARE(actions[i]->isSeparator(), expected[i].second.isEmpty());
        if (!actions[i]->isSeparator()) QCOMPARE(actions[i]->text(), expected[i].second);
        // Shown beside the caption only: no key is bound.
        QVERIFY(actions[i]->shortcut().isEmpty());
    }
    QVERIFY(menu.startupItem->isCheckable());
    QCOMPARE(menu.trayMenu->title(), QStringLiteral("托盘右键"));
    QCOMPARE(menu.trayMenu->actions().size(), 1);
    QCOMPARE(menu.trayQuitItem->text(), QStringLiteral("退出(&Q)"));
}

void ShellMenuTest::checkMarkFollowsStartupExactlyOne_data() {
    QTest::addColumn<QByteArray>("config");  // "-" for no file
    QTest::addColumn<bool>("checked");
    QTest::newRow("1") << QByteArray("[CONFIG]\r\nStartup=1\r\n") << true;
    QTest::newRow("1 in section Config") << QByteArray("[Config]\r\nStartup=1\r\n") << true;
    QTest::newRow("0") << QByteArray("[CONFIG]\r\nStartup=0\r\n") << false;
    QTest::newRow("2") << QByteArray("[CONFIG]\r\nStartup=2\r\n") << false;
    QTest::newRow("yes") << QByteArray("[CONFIG]\r\nStartup=yes\r\n") << false;
    QTest::newRow("empty") << QByteArray("[CONFIG]\r\nStartup=\r\n") << false;
    QTest::newRow("missing key") << QByteArray("[CONFIG]\r\nCloseType=1\r\n") << false;
    QTest::newRow("missing file") << QByteArray("-") << false;
}

void ShellMenuTest::checkMarkFollowsStartupExactlyOne() {
    QFETCH(QByteArray, config);
    QFETCH(bool, checked);
    const QString folder = test::newProgramFolder(QStringLiteral("mark"), false);
    if (config != "-") test::writeFile(folder + QStringLiteral("/config.ini"), config);
    ShellController shell;
    Choice choice;  // dismissed
    ChooseNext(choice);
    shell.popupMainMenuFromTray();
    QCOMPARE(choice.popups, 1);
    QCOMPARE(shell.menu().startupItem->isChecked(), checked);
}

void ShellMenuTest::checkMarkIsReadOnceAtFirstUse() {
    const QString folder = test::newProgramFolder(QStringLiteral("once"), false);
    test::writeFile(folder + QStringLiteral("/config.ini"), "[CONFIG]\r\nStartup=1\r\n");
    ShellController shell;
    QVERIFY(shell.loadedMenu() == nullptr);
    QVERIFY(shell.menu().startupItem->isChecked());
    test::writeFile(folder + QStringLiteral("/config.ini"), "[CONFIG]\r\nStartup=0\r\n");
    Choice choice;
    ChooseNext(choice);
    shell.popupMainMenuFromTray();
    QVERIFY(shell.menu().startupItem->isChecked());
}

void ShellMenuTest::toggleWritesRunValueThenStartup_data() {
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QByteArray>("startup");
    QTest::newRow("plain folder, off-on-off") << QStringLiteral("Orrinda") << QByteArray("0");
    QTest::newRow("folder with a space, on-off-on") << QStringLiteral("Program Files") << QByteArray("1");
    QTest::newRow("Chinese folder, off-on-off") << QStringLiteral("会员客户端") << QByteArray("0");
    QTest::newRow("Chinese folder with a space, on-off-on")
        << QStringLiteral("会员 客户端") << QByteArray("1");
}

void ShellMenuTest::toggleWritesRunValueThenStartup() {
    QFETCH(QString, folderName);
    QFETCH(QByteArray, startup);
    const QString folder = test::newProgramFolder(folderName, false);
    test::machineAutostartFolder();
    test::writeFile(folder + QStringLiteral("/config.ini"), "[CONFIG]\r\nStartup=" + startup + "\r\n");
    const std::string ini = ProgramPath("\\config.ini");
    const std::string executable = OnWindows() ? "\\Velquist.exe" : "/Velquist";
    const std::string expected = "\"" + ProgramFolder() + executable + " \" /start";
    QCOMPARE(folder.toStdString(), ProgramFolder());

    ShellController shell;
    Choice choice{QStringLiteral("startupItem")};
    ChooseNext(choice);
    bool on = startup == "1";
    for (int round = 0; round < 2; ++round) {
        shell.popupMainMenuFromTray();
        on = !on;
        QCOMPARE(shell.menu().startupItem->isChecked(), on);
        QCOMPARE(ReadIni("CONFIG", "Startup", ini), std::string(on ? "1" : "0"));
        QCOMPARE(Autostart::isEnabled(), on);
        const std::optional<std::string> value = RunValue();
        if (on) {
            QVERIFY(value.has_value());
            QCOMPARE(QByteArray::fromStdString(*value), QByteArray::fromStdString(expected));
        } else {
            QVERIFY(!value.has_value());
        }
    }
}

// Where the machine-wide entry cannot be written the user's own takes its place; where neither can, the
// check mark and Startup stay as they were and the failure leaves a trace in velquist.autostart.
#ifndef Q_OS_WIN
void ShellMenuTest::toggleTakesEffectOrChangesNothing() {
    const QString folder = test::newProgramFolder(QStringLiteral("fallback"), false);
    test::writeFile(folder + QStringLiteral("/config.ini"), "[CONFIG]\r\nStartup=0\r\n");
    const QByteArray machine = qgetenv("XDG_CONFIG_DIRS");
    const QByteArray user = qgetenv("XDG_CONFIG_HOME");
    const QString userEntry = QString::fromLocal8Bit(user) + QStringLiteral("/autostart/Velquist.desktop");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder) + "/no-such/xdg");

    ShellController shell;
    Choice choice{QStringLiteral("startupItem")};
    ChooseNext(choice);
    shell.popupMainMenuFromTray();
    QVERIFY(shell.menu().startupItem->isChecked());
    QCOMPARE(ReadIni("CONFIG", "Startup", ConfigIniPath()), std::string("1"));
    QVERIFY(QFile::exists(userEntry));
    shell.popupMainMenuFromTray();
    QVERIFY(!shell.menu().startupItem->isChecked());
    QVERIFY(!QFile::exists(userEntry));

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder) + "/no-such/config");
    static QStringList traces;
    traces.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.*.info=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category).startsWith(QLatin1String("velquist."))) {
                traces << QLatin1String(context.category) + QLatin1Char(' ') + message;
            }
        });
    shell.popupMainMenuFromTray();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    qputenv("XDG_CONFIG_HOME", user);
    qputenv("XDG_CONFIG_DIRS", machine);
    QVERIFY(!shell.menu().startupItem->isChecked());
    QCOMPARE(ReadIni("CONFIG", "Startup", ConfigIniPath()), std::string("0"));
    QVERIFY2(!traces.isEmpty() && traces.first().startsWith(QLatin1String("velquist.autostart ")),
             qPrintable(traces.join(QLatin1Char('|'))));
}
#endif

void ShellMenuTest::buttonHidesShowItemAndTrayShowsIt() {
    test::newProgramFolder(QStringLiteral("visibility"), false);
    ShellController shell;
    Choice choice;
    ChooseNext(choice);
    shell.popupMainMenuFromButton();
    QVERIFY(!choice.showVisible);
    QVERIFY(!choice.separatorVisible);
    shell.tray().activate(QSystemTrayIcon::Context);
    QCOMPARE(choice.popups, 2);
    QVERIFY(choice.showVisible);
    QVERIFY(choice.separatorVisible);
    shell.popupMainMenuFromButton();
    QVERIFY(!choice.showVisible);
    QVERIFY(!choice.separatorVisible);
}

void ShellMenuTest::trayGestures() {
    test::newProgramFolder(QStringLiteral("gestures"));
    ShellController shell;
    MainWindow window(&shell);
    QVERIFY(shell.tray().isOn());
    QCOMPARE(shell.tray().tip(), QStringLiteral("Orrinda"));
    QCOMPARE(shell.tray().owner(), static_cast<QWidget*>(&window));
    window.show();
    window.hide();
    Choice choice;
    ChooseNext(choice);
    shell.tray().activate(QSystemTrayIcon::MiddleClick);
    QVERIFY(!window.isVisible());
    QCOMPARE(choice.popups, 0);
    shell.tray().activate(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    window.hide();
    shell.tray().activate(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    window.hide();
    choice.item = QStringLiteral("showItem");
    shell.tray().activate(QSystemTrayIcon::Context);
    QCOMPARE(choice.popups, 1);
    QVERIFY(window.isVisible());
    window.close();
    QVERIFY(!shell.tray().isOn());
}

void ShellMenuTest::linksOpenOutsideAndKeepMainPage() {
    test::newProgramFolder(QStringLiteral("links"));
    ShellController shell;
    MainWindow window(&shell);
    const QString page = window.web().requestedAddress();
    Choice choice;
    ChooseNext(choice);
    for (const char* item : {"linkItem0", "linkItem1", "linkItem2", "helpItem"}) {
        choice.item = QString::fromLatin1(item);
        shell.popupMainMenuFromTray();
    }
    const QStringList expected = {Portal(""), Portal("/ckcompany.php"), Portal("/cp.php?ac=profile"),
                                  Portal("/space-1-do-blog-classid-692-view-me")};
    QCOMPARE(opened_, expected);
    QVERIFY(!opened_.first().endsWith(QLatin1Char('/')));
    QCOMPARE(window.web().requestedAddress(), page);
}

void ShellMenuTest::iconItemChangesNothing() {
    const QString folder = test::newProgramFolder(QStringLiteral("icon"));
    ShellController shell;
    MainWindow window(&shell);
    bool ended = false;
    shell.setProcessEndForTesting([&ended] { ended = true; });
    Choice choice{QStringLiteral("shortcutItem")};
    ChooseNext(choice);
    shell.popupMainMenuFromTray();
    QVERIFY(!MessageBox::LastShown().has_value());
    QVERIFY(opened_.isEmpty());
    QVERIFY(!ended);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/config.ini")));
    QVERIFY(!RunValue().has_value());
}

void ShellMenuTest::shortcutKeysTriggerNothing() {
    test::newProgramFolder(QStringLiteral("keys"));
    ShellController shell;
    MainWindow window(&shell);
    bool ended = false;
    shell.setProcessEndForTesting([&ended] { ended = true; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell.menu();
    for (Qt::Key key : {Qt::Key_H, Qt::Key_A, Qt::Key_Q}) QTest::keyClick(&window, key, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY(!MessageBox::LastShown().has_value());
    QVERIFY(opened_.isEmpty());
    QVERIFY(!ended);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void ShellMenuTest::updateStartsUpdaterOncePerChoice() {
    const QString folder = test::newProgramFolder(QStringLiteral("升级 folder"), false);
    const QString marker = folder + QStringLiteral("/started.txt");
    const QString updater = folder + QLatin1Char('/') + QString::fromStdString(UpdaterExeName());
    if (OnWindows()) {
        // A script is no program there: a small one of the test's own notes its start the same way.
        const QString fake =
            QCoreApplication::applicationDirPath() + QStringLiteral("/" FAKE_UPDATER_FILE_NAME);
        QVERIFY2(QFile::copy(fake, updater), qPrintable(fake));
    } else {
        test::writeFile(updater, "#!/bin/sh\necho \"$# $(pwd)\" >> started.txt\n");
        QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ShellController shell;
    Choice choice{QStringLiteral("updateItem")};
    ChooseNext(choice);
    shell.popupMainMenuFromTray();
    QTRY_VERIFY(QFile::exists(marker));
    shell.popupMainMenuFromTray();
    auto lines = [&marker] {
        QFile file(marker);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QTRY_COMPARE(lines().size(), 2);
    QTest::qWait(200);
    QCOMPARE(lines().size(), 2);
    // No arguments; the program folder as working folder.
    QCOMPARE(lines().first(), QStringLiteral("0 ") + QDir::toNativeSeparators(folder));
    QVERIFY(!MessageBox::LastShown().has_value());
}

void ShellMenuTest::updateMissingOrBrokenTellsUser_data() {
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << false;
    QTest::newRow("not startable") << true;
}

void ShellMenuTest::updateMissingOrBrokenTellsUser() {
    QFETCH(bool, present);
    const QString folder = test::newProgramFolder(QStringLiteral("noupdate"), false);
    const QString updater = folder + QLatin1Char('/') + QString::fromStdString(UpdaterExeName());
    if (present) {
        test::writeFile(updater, "not a program");
        QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner);
    }
    ShellController shell;
    Choice choice{QStringLiteral("updateItem")};
    ChooseNext(choice);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    shell.popupMainMenuFromTray();
    const auto shown = MessageBox::LastShown();
    QVERIFY(shown.has_value());
    QCOMPARE(shown->title, QStringLiteral("Orrinda"));
    QCOMPARE(shown->icon, QMessageBox::Warning);
    QVERIFY(shown->text.contains(QStringLiteral("升级程序")));
    QVERIFY2(shown->text.contains(QDir::toNativeSeparators(updater)), qPrintable(shown->text));
}

void ShellMenuTest::quitNoKeepsEverything() {
    test::newProgramFolder(QStringLiteral("quitno"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    bool ended = false;
    shell.setProcessEndForTesting([&ended] { ended = true; });
    Choice choice{QStringLiteral("quitItem")};
    ChooseNext(choice);
    MessageBox::SetNextAnswer(QMessageBox::No);
    shell.popupMainMenuFromTray();
    const auto shown = MessageBox::LastShown();
    QVERIFY(shown.has_value());
    QCOMPARE(shown->text, QStringLiteral("是否确认退出？"));
    QCOMPARE(shown->title, QStringLiteral("Orrinda"));
    QCOMPARE(shown->icon, QMessageBox::Question);
    QCOMPARE(shown->buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!ended);
    QVERIFY(window.isVisible());
    QVERIFY(shell.tray().isOn());
    QVERIFY(shell.loadedMenu() != nullptr);
}

void ShellMenuTest::quitYesEndsProgram() {
    test::newProgramFolder(QStringLiteral("quityes"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    shell.openNotification();
    QPointer<NotificationPopup> popup = shell.notification();
    QVERIFY(popup != nullptr);
    bool ended = false;
    bool trayGoneBeforeEnd = false;
    bool mainClosedBeforeEnd = false;
    shell.setProcessEndForTesting([&] {
        ended = true;
        trayGoneBeforeEnd = !shell.tray().isOn();
        mainClosedBeforeEnd = !window.isVisible();
    });
    Choice choice{QStringLiteral("quitItem")};
    ChooseNext(choice);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    shell.popupMainMenuFromButton();
    QVERIFY(ended);
    QVERIFY(trayGoneBeforeEnd);
    QVERIFY(mainClosedBeforeEnd);
    QTRY_VERIFY(popup == nullptr);
    QTRY_VERIFY(shell.loadedMenu() == nullptr);
    // Later requests to end (a termination signal, the loop's end) do not run it again.
    ended = false;
    shell.exitProgram();
    QVERIFY(!ended);
}

// From the tray with the main window hidden: the main window still unloads, before the process ends.
void ShellMenuTest::quitYesUnloadsHiddenMainWindow() {
    test::newProgramFolder(QStringLiteral("quithidden"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hide();
    struct CloseCounter : QObject {
        int closes = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) ++closes;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    int closesAtEnd = -1;
    shell.setProcessEndForTesting([&] { closesAtEnd = counter.closes; });
    Choice choice{QStringLiteral("quitItem")};
    ChooseNext(choice);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    shell.tray().activate(QSystemTrayIcon::Context);
    QCOMPARE(closesAtEnd, 1);
    QVERIFY(!shell.tray().isOn());
    QVERIFY(!window.isVisible());
}

VQ_SHELL_TEST_MAIN(ShellMenuTest)
#include "shell_menu_test.moc"
