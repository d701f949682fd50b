#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "ConfigFile.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "ProgramPaths.h"
#include "QuitDialog.h"
#include "ShellController.h"
#include "ShellTestEnv.h"
#include "TrayMenu.h"
#include "Twips.h"
#include "platform/paths.h"

using namespace velquist;

namespace {

// Runs action on the quit dialog once it is open and modal, then the close button's call returns.
bool CloseWithDialog(ShellController& shell, const std::function<void(QuitDialog&)>& action) {
    return test::withModalDialog<QuitDialog>([&shell] { shell.closeButtonClicked(); }, action);
}

// Clicks a check box or option button on its indicator.
void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

struct Fixture {
    ShellController shell;
    MainWindow window{&shell};
    bool ended = false;
    bool trayGoneAtEnd = false;

    Fixture() {
        shell.setProcessEndForTesting([this] {
            ended = true;
            trayGoneAtEnd = !shell.tray().isOn();
        });
        window.show();
    }
};

}  // namespace

class ShellCloseTest : public QObject {
    Q_OBJECT
private slots:
    void rememberedChoiceDecides_data();
    void rememberedChoiceDecides();
    void dialogControlsAndGeometry();
    void dialogPaths_data();
    void dialogPaths();
    void dialogKeepsNoMemory();
    // Last: it runs the application's own loop to its end.
    void everyExitEndsTheLoopWithZero_data();
    void everyExitEndsTheLoopWithZero();
};

void ShellCloseTest::rememberedChoiceDecides_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("exits");
    QTest::newRow("CloseType 1 exits") << QByteArray("[CONFIG]\r\nStartup=1\r\nCloseType=1\r\n") << true;
    QTest::newRow("CloseType 1 in [Config] exits") << QByteArray("[Config]\r\nCloseType=1\r\n") << true;
    QTest::newRow("CloseType 0 hides") << QByteArray("[CONFIG]\r\nCloseType=0\r\n") << false;
    QTest::newRow("CloseType 2 hides") << QByteArray("[CONFIG]\r\nCloseType=2\r\n") << false;
    QTest::newRow("CloseType true hides") << QByteArray("[CONFIG]\r\nCloseType=true\r\n") << false;
    QTest::newRow("CloseType empty hides") << QByteArray("[CONFIG]\r\nCloseType=\r\n") << false;
    QTest::newRow("CloseType missing hides") << QByteArray("[CONFIG]\r\nStartup=1\r\n") << false;
}

void ShellCloseTest::rememberedChoiceDecides() {
    QFETCH(QByteArray, config);
    QFETCH(bool, exits);
    const QString folder = test::newProgramFolder(QStringLiteral("remembered"));
    test::writeFile(folder + QStringLiteral("/config.ini"), config);
    Fixture f;
    f.shell.menu();
    f.shell.openNotification();
    const bool dialogSeen = CloseWithDialog(f.shell, [](QuitDialog& dialog) { dialog.reject(); });
    QVERIFY(!dialogSeen);
    QCOMPARE(f.ended, exits);
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.shell.tray().isOn(), !exits);
    if (exits) {
        QVERIFY(f.trayGoneAtEnd);
        QTRY_VERIFY(f.shell.notification() == nullptr);
        QTRY_VERIFY(f.shell.loadedMenu() == nullptr);
    } else {
        QVERIFY(f.shell.notification() != nullptr);
        f.shell.showMainWindow();
        QVERIFY(f.window.isVisible());
    }
    // Reading never writes.
    QFile file(folder + QStringLiteral("/config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), config);
}

void ShellCloseTest::dialogControlsAndGeometry() {
    test::newProgramFolder(QStringLiteral("geometry"));
    Fixture f;
    const bool seen = CloseWithDialog(f.shell, [](QuitDialog& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("您真的要退出吗？"));
        QCOMPARE(d.size(), Twips::SizeToPixels(4560, 1950));
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred within the width of the window frame, which is known only once it is shown.
        QVERIFY(qAbs(d.geometry().center().x() - screen.center().x()) <= 4);
        QVERIFY(qAbs(d.geometry().center().y() - screen.center().y()) <= 4);
        QCOMPARE(d.choiceFrame->geometry(), Twips::ToPixels(120, 120, 4335, 1215));
        QCOMPARE(d.choiceFrame->title(), QString());
        QCOMPARE(d.quitPicture->parentWidget(), static_cast<QWidget*>(d.choiceFrame));
        QCOMPARE(d.quitPicture->geometry(), Twips::ToPixels(240, 300, 720, 720));
        QVERIFY(!d.quitPicture->pixmap().isNull());
        QCOMPARE(d.hideOption->parentWidget(), static_cast<QWidget*>(d.choiceFrame));
        QCOMPARE(d.hideOption->geometry(), Twips::ToPixels(1200, 360, 2535, 255));
        QCOMPARE(d.hideOption->text(), QStringLiteral("最小化到托盘区域"));
        QCOMPARE(d.exitOption->geometry(), Twips::ToPixels(1200, 720, 2535, 255));
        QCOMPARE(d.exitOption->text(), QStringLiteral("退出程序"));
        QCOMPARE(d.dontAskAgain->geometry(), Twips::ToPixels(120, 1440, 1575, 375));
        QCOMPARE(d.dontAskAgain->text(), QStringLiteral("下次不要询问"));
        QCOMPARE(d.okButton->geometry(), Twips::ToPixels(1920, 1440, 1215, 375));
        QCOMPARE(d.okButton->text(), QStringLiteral("确定(&O)"));
        QVERIFY(d.okButton->isDefault());
        QCOMPARE(d.cancelButton->geometry(), Twips::ToPixels(3240, 1440, 1215, 375));
        QCOMPARE(d.cancelButton->text(), QStringLiteral("取消(&C)"));
        QVERIFY(d.hideOption->isChecked());
        QVERIFY(!d.exitOption->isChecked());
        QVERIFY(!d.dontAskAgain->isChecked());
        QVERIFY(d.isModal());
        d.reject();
    });
    QVERIFY(seen);
}

void ShellCloseTest::dialogPaths_data() {
    QTest::addColumn<QString>("how");  // ok, cancel, escape, enter, closebox
    QTest::addColumn<bool>("exitChoice");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("written");  // CloseType afterwards; "-" for no settings file
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("exits");
    QTest::newRow("OK hide without tick") << "ok" << false << false << "-" << false << false;
    QTest::newRow("OK hide with tick") << "ok" << false << true << "0" << false << false;
    QTest::newRow("OK exit without tick") << "ok" << true << false << "-" << false << true;
    QTest::newRow("OK exit with tick") << "ok" << true << true << "1" << false << true;
    QTest::newRow("Enter presses OK") << "enter" << false << false << "-" << false << false;
    QTest::newRow("Cancel") << "cancel" << true << true << "-" << true << false;
    // Enter presses the button that has the focus: a focused Cancel cancels, it does not exit.
    QTest::newRow("Enter on focused Cancel") << "enter on cancel" << true << true << "-" << true << false;
    QTest::newRow("Escape") << "escape" << true << true << "-" << true << false;
    QTest::newRow("close box") << "closebox" << true << true << "-" << true << false;
}

void ShellCloseTest::dialogPaths() {
    QFETCH(QString, how);
    QFETCH(bool, exitChoice);
    QFETCH(bool, tick);
    QFETCH(QString, written);
    QFETCH(bool, visible);
    QFETCH(bool, exits);
    const QString folder = test::newProgramFolder(QStringLiteral("dialog"));
    const std::string ini = ProgramPath("\\config.ini");
    Fixture f;
    std::string closeTypeAtExit = "?";
    f.shell.setProcessEndForTesting([&] {
        f.ended = true;
        closeTypeAtExit = ReadIni("Config", "CloseType", ini);
        QVERIFY(f.shell.quitDialog() == nullptr || !f.shell.quitDialog()->isVisible());
    });
    const bool seen = CloseWithDialog(f.shell, [&](QuitDialog& d) {
        if (exitChoice) ClickBox(d.exitOption);
        if (tick) ClickBox(d.dontAskAgain);
        QCOMPARE(d.exitOption->isChecked(), exitChoice);
        QCOMPARE(d.dontAskAgain->isChecked(), tick);
        if (how == "ok") QTest::mouseClick(d.okButton, Qt::LeftButton);
        if (how == "enter") QTest::keyClick(&d, Qt::Key_Return);
        if (how == "enter on cancel") {
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.cancelButton->setFocus();
            QVERIFY(d.cancelButton->hasFocus());
            QTest::keyClick(&d, Qt::Key_Return);
        }
        if (how == "cancel") QTest::mouseClick(d.cancelButton, Qt::LeftButton);
        if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
        if (how == "closebox") d.close();
    });
    QVERIFY(seen);
    QVERIFY(f.shell.quitDialog() == nullptr);
    QCOMPARE(f.ended, exits);
    QCOMPARE(f.window.isVisible(), visible);
    QCOMPARE(f.shell.tray().isOn(), !exits);
    if (written == "-") {
        QVERIFY(!platform::FileExists(ini));
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
    } else {
        QVERIFY(platform::FileExists(ini));
        QCOMPARE(QString::fromStdString(ReadIni("Config", "CloseType", ini)), written);
    }
    if (exits) QCOMPARE(QString::fromStdString(closeTypeAtExit), written == "-" ? QString() : written);
}

// After hide with the tick the next click acts without asking; without it, it asks again.
void ShellCloseTest::dialogKeepsNoMemory() {
    test::newProgramFolder(QStringLiteral("memory"));
    Fixture f;
    QVERIFY(CloseWithDialog(f.shell, [](QuitDialog& d) {
        ClickBox(d.exitOption);
        d.reject();
    }));
    QVERIFY(CloseWithDialog(f.shell, [](QuitDialog& d) {
        QVERIFY(d.hideOption->isChecked());
        QVERIFY(!d.dontAskAgain->isChecked());
        QTest::mouseClick(d.okButton, Qt::LeftButton);
    }));
    QVERIFY(!f.window.isVisible());
    f.shell.showMainWindow();
    QVERIFY(CloseWithDialog(f.shell, [](QuitDialog& d) {
        ClickBox(d.dontAskAgain);
        QTest::mouseClick(d.okButton, Qt::LeftButton);
    }));
    f.shell.showMainWindow();
    QVERIFY(!CloseWithDialog(f.shell, [](QuitDialog& d) { d.reject(); }));
    QVERIFY(!f.window.isVisible());
    QVERIFY(!f.ended);
}

void ShellCloseTest::everyExitEndsTheLoopWithZero_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button with CloseType 1") << "closetype";
    QTest::newRow("quit dialog, exit") << "dialog";
    QTest::newRow("menu Quit, confirmed") << "menu";
}

// The real end of the process, not the test's stand-in: the application's loop returns 0, also from
// inside the quit dialog's own modal loop, and the tray icon is gone by then.
void ShellCloseTest::everyExitEndsTheLoopWithZero() {
    QFETCH(QString, how);
    const QString folder = test::newProgramFolder(QStringLiteral("realexit"));
    if (how == "closetype")
        test::writeFile(folder + QStringLiteral("/config.ini"), "[Config]\r\nCloseType=1\r\n");
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hide();
    bool dialogSeen = false;
    QTimer::singleShot(0, &shell, [&] {
        if (how == "menu") {
            TrayMenu::setChooserForTesting(
                [](QMenu& menu) { return menu.findChild<QAction*>(QStringLiteral("quitItem")); });
            MessageBox::SetNextAnswer(QMessageBox::Yes);
            shell.popupMainMenuFromTray();
            TrayMenu::setChooserForTesting({});
        } else {
            dialogSeen = CloseWithDialog(shell, [](QuitDialog& d) {
                ClickBox(d.exitOption);
                QTest::mouseClick(d.okButton, Qt::LeftButton);
            });
        }
    });
    // Never hang the run when no exit happened.
    QTimer::singleShot(10000, &shell, [] { QCoreApplication::exit(7); });
    const int code = QApplication::exec();
    QCOMPARE(code, 0);
    QVERIFY(shell.exited());
    QVERIFY(!shell.tray().isOn());
    QVERIFY(!window.isVisible());
    QCOMPARE(dialogSeen, how == "dialog");
}

VQ_SHELL_TEST_MAIN(ShellCloseTest)
#include "shell_close_test.moc"
