#include <QtTest>

#include <csignal>

#include "MainWindow.h"
#include "NotificationPopup.h"
#include "ShellController.h"
#include "ShellTestEnv.h"

using namespace velquist;

// A request from the system to end the program leaves through exitProgram: no tray icon lingers.
class ShellTerminationTest : public QObject {
    Q_OBJECT
private slots:
    void signalRunsExitProgram_data();
    void signalRunsExitProgram();
    void signalEndsTheLoopWithZero();
};

void ShellTerminationTest::signalRunsExitProgram_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as the updater sends it") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void ShellTerminationTest::signalRunsExitProgram() {
    QFETCH(int, signalNumber);
    test::newProgramFolder(QStringLiteral("term"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    shell.openNotification();
    QPointer<NotificationPopup> popup = shell.notification();
    int ends = 0;
    shell.setProcessEndForTesting([&ends] { ++ends; });
    std::raise(signalNumber);
    std::raise(signalNumber);
    QTRY_COMPARE(ends, 1);
    QVERIFY(!shell.tray().isOn());
    QVERIFY(!window.isVisible());
    QTRY_VERIFY(popup == nullptr);
    QTest::qWait(20);
    QCOMPARE(ends, 1);
}

// The real end, not the test's stand-in: the application's loop returns 0 with the tray icon gone, also
// when the request arrives while a modal window is open.
void ShellTerminationTest::signalEndsTheLoopWithZero() {
    test::newProgramFolder(QStringLiteral("termloop"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hide();
    QTimer::singleShot(0, &shell, [&shell] {
        QTimer::singleShot(0, &shell, [] { std::raise(SIGTERM); });
        shell.showAbout();
    });
    // Never hang the run when no exit happened.
    QTimer::singleShot(10000, &shell, [] { QCoreApplication::exit(7); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(shell.exited());
    QVERIFY(!shell.tray().isOn());
    QVERIFY(!window.isVisible());
}

VQ_SHELL_TEST_MAIN(ShellTerminationTest)
#include "shell_termination_test.moc"
