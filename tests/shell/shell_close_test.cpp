#include <QtTest>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "MessageBox.h"
#include "Shell.h"
#include "ShellTestEnv.h"
#include "Twips.h"
#include "frmMain.h"
#include "frmMenu.h"
#include "frmQuit.h"
#include "modGlobal.h"
#include "modRWIni.h"
#include "platform/paths.h"

using namespace velquist;

namespace {

// Runs action on the quit dialog once it is open and modal, then the close button's call returns.
bool CloseWithDialog(Shell& shell, const std::function<void(frmQuit&)>& action) {
    bool seen = false;
    // A timer of this call's own, so that it cannot fire later when no window opened.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<frmQuit*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        action(*dialog);
        // A failed check returns early: never leave the modal dialog waiting.
        if (dialog->isVisible()) dialog->reject();
    });
    timer.start(0);
    shell.CloseButton();
    return seen;
}

// Clicks a check box or option button on its indicator.
void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

struct Fixture {
    Shell shell;
    frmMain window{&shell};
    bool ended = false;
    bool trayGoneAtEnd = false;

    Fixture() {
        shell.SetProcessEndForTesting([this] {
            ended = true;
            trayGoneAtEnd = !shell.tray().IsOn();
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
    const QString folder = test::NewProgramFolder(QStringLiteral("remembered"));
    test::WriteFile(folder + QStringLiteral("/config.ini"), config);
    Fixture f;
    f.shell.menu();
    f.shell.OpenNotification();
    const bool dialogSeen = CloseWithDialog(f.shell, [](frmQuit& dialog) { dialog.reject(); });
    QVERIFY(!dialogSeen);
    QCOMPARE(f.ended, exits);
    QVERIFY(!f.window.isVisible());
    QCOMPARE(f.shell.tray().IsOn(), !exits);
    if (exits) {
        QVERIFY(f.trayGoneAtEnd);
        QTRY_VERIFY(f.shell.notification() == nullptr);
        QTRY_VERIFY(f.shell.loadedMenu() == nullptr);
    } else {
        QVERIFY(f.shell.notification() != nullptr);
        f.shell.ShowMainWindow();
        QVERIFY(f.window.isVisible());
    }
    // Reading never writes.
    QFile file(folder + QStringLiteral("/config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), config);
}

void ShellCloseTest::dialogControlsAndGeometry() {
    test::NewProgramFolder(QStringLiteral("geometry"));
    Fixture f;
    const bool seen = CloseWithDialog(f.shell, [](frmQuit& d) {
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
        QCOMPARE(d.Frame1->geometry(), Twips::ToPixels(120, 120, 4335, 1215));
        QCOMPARE(d.Frame1->title(), QString());
        QCOMPARE(d.Image1->parentWidget(), static_cast<QWidget*>(d.Frame1));
        QCOMPARE(d.Image1->geometry(), Twips::ToPixels(240, 300, 720, 720));
        QVERIFY(!d.Image1->pixmap().isNull());
        QCOMPARE(d.OptType[0]->parentWidget(), static_cast<QWidget*>(d.Frame1));
        QCOMPARE(d.OptType[0]->geometry(), Twips::ToPixels(1200, 360, 2535, 255));
        QCOMPARE(d.OptType[0]->text(), QStringLiteral("最小化到托盘区域"));
        QCOMPARE(d.OptType[1]->geometry(), Twips::ToPixels(1200, 720, 2535, 255));
        QCOMPARE(d.OptType[1]->text(), QStringLiteral("退出程序"));
        QCOMPARE(d.chkAsk->geometry(), Twips::ToPixels(120, 1440, 1575, 375));
        QCOMPARE(d.chkAsk->text(), QStringLiteral("下次不要询问"));
        QCOMPARE(d.cmdOK->geometry(), Twips::ToPixels(1920, 1440, 1215, 375));
        QCOMPARE(d.cmdOK->text(), QStringLiteral("确定(&O)"));
        QVERIFY(d.cmdOK->isDefault());
        QCOMPARE(d.cmdCancel->geometry(), Twips::ToPixels(3240, 1440, 1215, 375));
        QCOMPARE(d.cmdCancel->text(), QStringLiteral("取消(&C)"));
        QVERIFY(d.OptType[0]->isChecked());
        QVERIFY(!d.OptType[1]->isChecked());
        QVERIFY(!d.chkAsk->isChecked());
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
    const QString folder = test::NewProgramFolder(QStringLiteral("dialog"));
    const std::string ini = ProgramPath("\\config.ini");
    Fixture f;
    std::string closeTypeAtExit = "?";
    f.shell.SetProcessEndForTesting([&] {
        f.ended = true;
        closeTypeAtExit = ReadIni("Config", "CloseType", ini);
        QVERIFY(f.shell.quitDialog() == nullptr || !f.shell.quitDialog()->isVisible());
    });
    const bool seen = CloseWithDialog(f.shell, [&](frmQuit& d) {
        if (exitChoice) ClickBox(d.OptType[1]);
        if (tick) ClickBox(d.chkAsk);
        QCOMPARE(d.OptType[1]->isChecked(), exitChoice);
        QCOMPARE(d.chkAsk->isChecked(), tick);
        if (how == "ok") QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        if (how == "enter") QTest::keyClick(&d, Qt::Key_Return);
        if (how == "enter on cancel") {
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.cmdCancel->setFocus();
            QVERIFY(d.cmdCancel->hasFocus());
            QTest::keyClick(&d, Qt::Key_Return);
        }
        if (how == "cancel") QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
        if (how == "closebox") d.close();
    });
    QVERIFY(seen);
    QVERIFY(f.shell.quitDialog() == nullptr);
    QCOMPARE(f.ended, exits);
    QCOMPARE(f.window.isVisible(), visible);
    QCOMPARE(f.shell.tray().IsOn(), !exits);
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
    test::NewProgramFolder(QStringLiteral("memory"));
    Fixture f;
    QVERIFY(CloseWithDialog(f.shell, [](frmQuit& d) {
        ClickBox(d.OptType[1]);
        d.reject();
    }));
    QVERIFY(CloseWithDialog(f.shell, [](frmQuit& d) {
        QVERIFY(d.OptType[0]->isChecked());
        QVERIFY(!d.chkAsk->isChecked());
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    }));
    QVERIFY(!f.window.isVisible());
    f.shell.ShowMainWindow();
    QVERIFY(CloseWithDialog(f.shell, [](frmQuit& d) {
        ClickBox(d.chkAsk);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    }));
    f.shell.ShowMainWindow();
    QVERIFY(!CloseWithDialog(f.shell, [](frmQuit& d) { d.reject(); }));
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
    const QString folder = test::NewProgramFolder(QStringLiteral("realexit"));
    if (how == "closetype")
        test::WriteFile(folder + QStringLiteral("/config.ini"), "[Config]\r\nCloseType=1\r\n");
    Shell shell;
    frmMain window(&shell);
    window.show();
    window.hide();
    bool dialogSeen = false;
    QTimer::singleShot(0, &shell, [&] {
        if (how == "menu") {
            frmMenu::SetChooserForTesting(
                [](QMenu& menu) { return menu.findChild<QAction*>(QStringLiteral("mnuQuit")); });
            MessageBox::SetNextAnswer(QMessageBox::Yes);
            shell.PopupMainMenuFromTray();
            frmMenu::SetChooserForTesting({});
        } else {
            dialogSeen = CloseWithDialog(shell, [](frmQuit& d) {
                ClickBox(d.OptType[1]);
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            });
        }
    });
    // Never hang the run when no exit happened.
    QTimer::singleShot(10000, &shell, [] { QCoreApplication::exit(7); });
    const int code = QApplication::exec();
    QCOMPARE(code, 0);
    QVERIFY(shell.exited());
    QVERIFY(!shell.tray().IsOn());
    QVERIFY(!window.isVisible());
    QCOMPARE(dialogSeen, how == "dialog");
}

VQ_SHELL_TEST_MAIN(ShellCloseTest)
#include "shell_close_test.moc"
