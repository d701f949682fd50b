#include <QtTest>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

#include <functional>
#include <optional>

#include "AboutDialog.h"
#include "AboutTexts.h"
#include "ClientSettings.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "NotificationPopup.h"
#include "ShellController.h"
#include "ShellTestEnv.h"
#include "Taskbar.h"
#include "TrayMenu.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "velquist/BuildConfig.h"

using namespace velquist;

namespace {

QString Portal(const char* path) { return QString::fromUtf8(build::kPortalBase) + QString::fromUtf8(path); }

bool WithAbout(ShellController& shell, const std::function<void(AboutDialog&)>& action) {
    return test::withModalDialog<AboutDialog>([&shell] { shell.showAbout(); }, action);
}

}  // namespace

class ShellWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void popupSlidesUpAtBottomRight_data();
    void popupSlidesUpAtBottomRight();
    void popupOpensOncePerRunAlsoWhenHidden();
    void popupClosePictureClosesMidSlide();
    void popupClosesAMinuteAfterSlide();
    void popupClosesWithMainWindow();
    void onlyTheMainWindowKeepsThePageZoom();
    void aboutShowsTextsAndLayout();
    void aboutClosesByEveryWay_data();
    void aboutClosesByEveryWay();
    void aboutLinksOpenOutsideAndStayOpen();
    void closingSecondaryWindowsNeverEndsTheProgram();
    void pageDialogOfHiddenWindowIsAnnouncedAtTheTray_data();
    void pageDialogOfHiddenWindowIsAnnouncedAtTheTray();
};

void ShellWindowsTest::cleanup() {
    Twips::SetPerPixelForTesting(15, 15);
    WebBrowser::setOpenOutsideHandlerForTesting({});
}

void ShellWindowsTest::popupSlidesUpAtBottomRight_data() {
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<int>("growingTicks");
    QTest::addColumn<int>("stepPx");
    QTest::newRow("12 twips per pixel") << 12.0 << 9 << 29;
    QTest::newRow("15 twips per pixel") << 15.0 << 10 << 23;
}

void ShellWindowsTest::popupSlidesUpAtBottomRight() {
    QFETCH(double, twipsPerPixel);
    QFETCH(int, growingTicks);
    QFETCH(int, stepPx);
    Twips::SetPerPixelForTesting(twipsPerPixel, twipsPerPixel);
    test::newProgramFolder(QStringLiteral("slide"));
    ShellController shell;
    MainWindow window(&shell);
    shell.openNotification();
    NotificationPopup* ad = shell.notification();
    QVERIFY(ad != nullptr);
    QVERIFY(ad->slideTimer.isActive());
    QCOMPARE(ad->slideTimer.interval(), 1);
    QVERIFY(!ad->closeTimer.isActive());
    ad->slideTimer.stop();  // the ticks below stand for the timer's

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int width = qRound(4680 / twipsPerPixel);
    const int top0 = qRound((screen.height() * twipsPerPixel - taskbarHeight()) / twipsPerPixel);
    QCOMPARE(ad->geometry(), QRect(screen.right() + 1 - width, top0, width, 0));
    QCOMPARE(ad->targetHeight(), 3480);
    QCOMPARE(ad->web->requestedAddress(), Portal("/vlq_client.php?do=ad"));
    QCOMPARE(ad->heading->text(), QStringLiteral("热点导航"));
    QCOMPARE(ad->heading->pos(), Twips::PointToPixels(75, 90));
    QCOMPARE(ad->heading->size(), Twips::SizeToPixels(3015, 255));
    QCOMPARE(ad->heading->font().families().first(), QStringLiteral("宋体"));
    QCOMPARE(ad->heading->font().pointSizeF(), 10.5);
    QVERIFY(!ad->heading->font().bold());
    QCOMPARE(ad->heading->palette().color(QPalette::WindowText), ad->palette().color(QPalette::Window));
    QCOMPARE(ad->closePicture->geometry(), Twips::ToPixels(4440, 105, 195, 165));
    QVERIFY(ad->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(ad->windowType(), Qt::Tool);
    QCOMPARE(ad->parentWidget(), static_cast<QWidget*>(&window));

    for (int tick = 1; tick <= growingTicks; ++tick) {
        ad->slideStep();
        QCOMPARE(ad->geometry(),
                 QRect(screen.right() + 1 - width, top0 - tick * stepPx, width, tick * stepPx));
        QCOMPARE(ad->web->geometry(), Twips::ToPixels(0, 375, 4680, 3105));
        QVERIFY(!ad->closeTimer.isActive());
    }
    ad->slideTimer.start();
    ad->slideStep();
    const int fullHeight = qRound(3480 / twipsPerPixel);
    QCOMPARE(ad->geometry(),
             QRect(screen.right() + 1 - width, top0 - growingTicks * stepPx, width, fullHeight));
    // Idle afterwards: the 1 ms timer is off, only the one-minute close timer runs.
    QVERIFY(!ad->slideTimer.isActive());
    QVERIFY(ad->closeTimer.isActive());
    QCOMPARE(ad->closeTimer.interval(), 60000);
}

void ShellWindowsTest::popupOpensOncePerRunAlsoWhenHidden() {
    test::newProgramFolder(QStringLiteral("once"));
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hide();
    shell.openNotification();
    QPointer<NotificationPopup> ad = shell.notification();
    QVERIFY(ad != nullptr);
    QTRY_VERIFY(ad->isVisible());
    shell.openNotification();
    QCOMPARE(window.findChildren<NotificationPopup*>().size(), 1);
    // The slide runs by itself to its end and stops its fast timer.
    QTRY_VERIFY(!ad->slideTimer.isActive());
    QCOMPARE(ad->height(), Twips::ToPixelsY(3480));
    ad->close();
    QTRY_VERIFY(ad == nullptr);
    shell.openNotification();
    QVERIFY(shell.notification() == nullptr);
    QVERIFY(window.findChildren<NotificationPopup*>().isEmpty());
}

void ShellWindowsTest::popupClosePictureClosesMidSlide() {
    test::newProgramFolder(QStringLiteral("closepicture"));
    ShellController shell;
    MainWindow window(&shell);
    shell.openNotification();
    QPointer<NotificationPopup> ad = shell.notification();
    ad->slideTimer.stop();
    ad->slideStep();
    ad->slideTimer.start();
    // Pressed on the picture but released off it: no click.
    QTest::mousePress(ad->closePicture, Qt::LeftButton);
    QTest::mouseRelease(ad->closePicture, Qt::LeftButton, {}, QPoint(-5, ad->closePicture->height() + 5));
    QVERIFY(ad != nullptr && !ad->isHidden());
    QTest::mouseClick(ad->closePicture, Qt::LeftButton);
    QVERIFY(!ad->isVisible());
    QVERIFY(!ad->slideTimer.isActive());
    QVERIFY(!ad->closeTimer.isActive());
    QTRY_VERIFY(ad == nullptr);
    shell.openNotification();
    QVERIFY(shell.notification() == nullptr);
}

void ShellWindowsTest::popupClosesAMinuteAfterSlide() {
    test::newProgramFolder(QStringLiteral("minute"));
    ShellController shell;
    MainWindow window(&shell);
    shell.openNotification();
    QPointer<NotificationPopup> ad = shell.notification();
    QTRY_VERIFY(ad->closeTimer.isActive());
    QVERIFY(ad->closeTimer.isSingleShot());
    ad->closeTimerElapsed();
    QTRY_VERIFY(ad == nullptr);
}

void ShellWindowsTest::popupClosesWithMainWindow() {
    test::newProgramFolder(QStringLiteral("unload"));
    ShellController shell;
    MainWindow window(&shell);
    bool ended = false;
    shell.setProcessEndForTesting([&ended] { ended = true; });
    window.show();
    shell.menu();
    shell.openNotification();
    QPointer<NotificationPopup> ad = shell.notification();
    // Closed by the system rather than through exitProgram (no quit dialog, no menu item).
    window.close();
    QVERIFY(!shell.tray().isOn());
    QVERIFY(!ended);
    QTRY_VERIFY(ad == nullptr);
    // With no window and no tray icon left, the client ends rather than lingering unseen.
    QTRY_VERIFY(ended);
    QTRY_VERIFY(shell.loadedMenu() == nullptr);
}

// The pop-up's page is not the member's reading: it starts at 100 % and its zoom is never stored.
void ShellWindowsTest::onlyTheMainWindowKeepsThePageZoom() {
    const QString folder = test::newProgramFolder(QStringLiteral("zoom"));
    test::writeFile(folder + QStringLiteral("/config.ini"), "[CONFIG]\r\nStartup=1\r\nPageZoom=150\r\n");
    {
        ShellController shell;
        MainWindow window(&shell);
        shell.openNotification();
        NotificationPopup* ad = shell.notification();
        QVERIFY(ad != nullptr);
        QCOMPARE(window.web().zoomFactor(), 1.5);
        QCOMPARE(ad->web->zoomFactor(), 1.0);
        ad->web->zoomBy(2);
        QCOMPARE(ad->web->zoomFactor(), 2.0);
        ad->close();
        QCOMPARE(ClientSettings::pageZoomPercent(), 150);
        window.web().zoomBy(1.1);
    }
    QCOMPARE(ClientSettings::pageZoomPercent(), 165);
}

void ShellWindowsTest::aboutShowsTextsAndLayout() {
    test::newProgramFolder(QStringLiteral("about"));
    ShellController shell;
    MainWindow window(&shell);
    const QString version = QStringLiteral("%1.%2.0.%3版")
                                .arg(build::kVersionMajor)
                                .arg(build::kVersionMinor)
                                .arg(build::kVersionRevision);
    QVERIFY(WithAbout(shell, [&](AboutDialog& a) {
        QCOMPARE(a.size(), Twips::SizeToPixels(6330, 4665));
        QVERIFY(a.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(a.isModal());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(a.geometry().center().x() - screen.center().x()) <= 1);
        QCOMPARE(a.heading->text(), QStringLiteral("关于Orrinda") + version);
        QCOMPARE(a.heading->geometry(), Twips::ToPixels(360, 72, 3255, 240));
        QVERIFY(a.heading->font().bold());
        QCOMPARE(a.heading->font().families().first(), QStringLiteral("宋体"));
        QCOMPARE(a.heading->font().pointSizeF(), 10.5);
        QCOMPARE(a.versionLabel->text(), QStringLiteral("Velquist ") + version);
        QCOMPARE(a.versionLabel->geometry(), Twips::ToPixels(120, 1680, 3975, 255));
        QCOMPARE(a.portalLink->text(), Portal("/"));
        QCOMPARE(a.portalLink->geometry(), Twips::ToPixels(120, 2235, 3735, 255));
        QCOMPARE(a.agreementLink->text(), QStringLiteral("查看用户协议"));
        QCOMPARE(a.agreementLink->geometry(), Twips::ToPixels(5160, 2235, 1095, 255));
        QCOMPARE(a.agreementBox->geometry(), Twips::ToPixels(120, 2608, 6070, 1376));
        QVERIFY(!a.agreementBox->isEnabled());
        QCOMPARE(a.agreementBox->frameShape(), QFrame::NoFrame);
        QCOMPARE(a.agreementBox->document()->blockCount(), 5);
        QCOMPARE(a.agreementBox->document()->lastBlock().text(),
                 QStringLiteral("（d）你在使用服务时不会违反 Zantelle 一切有效的管理办法和规定"));
        QCOMPARE(a.agreementBox->toPlainText(),
                 agreementText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(a.closePicture->geometry(), Twips::ToPixels(5591, 22, 675, 240));
        QCOMPARE(a.okPicture->geometry(), Twips::ToPixels(5128, 4170, 1095, 345));
        QCOMPARE(a.okButton->geometry(), Twips::ToPixels(8565, 8265, 1500, 345));
        QCOMPARE(a.okButton->text(), QStringLiteral("确定"));
        QVERIFY(!a.rect().intersects(a.okButton->geometry()));
        a.reject();
    }));
}

void ShellWindowsTest::aboutClosesByEveryWay_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close picture") << "image1";
    QTest::newRow("OK picture") << "image2";
}

void ShellWindowsTest::aboutClosesByEveryWay() {
    QFETCH(QString, how);
    test::newProgramFolder(QStringLiteral("aboutclose"));
    ShellController shell;
    MainWindow window(&shell);
    bool closed = false;
    QVERIFY(WithAbout(shell, [&](AboutDialog& a) {
        connect(&a, &QDialog::finished, [&closed] { closed = true; });
        if (how == "enter") QTest::keyClick(&a, Qt::Key_Return);
        if (how == "escape") QTest::keyClick(&a, Qt::Key_Escape);
        if (how == "image1") QTest::mouseClick(a.closePicture, Qt::LeftButton);
        if (how == "image2") QTest::mouseClick(a.okPicture, Qt::LeftButton);
        QVERIFY(!a.isVisible());
    }));
    QVERIFY(closed);
}

void ShellWindowsTest::aboutLinksOpenOutsideAndStayOpen() {
    test::newProgramFolder(QStringLiteral("aboutlinks"));
    ShellController shell;
    MainWindow window(&shell);
    const QString page = window.web().requestedAddress();
    QStringList opened;
    WebBrowser::setOpenOutsideHandlerForTesting([&opened](const QString& address) { opened << address; });
    QVERIFY(WithAbout(shell, [&](AboutDialog& a) {
        QTest::mouseClick(a.portalLink, Qt::LeftButton);
        QTest::mouseClick(a.agreementLink, Qt::LeftButton);
        QVERIFY(a.isVisible());
        a.reject();
    }));
    QCOMPARE(opened, QStringList({Portal("/"), Portal("/agreement.php")}));
    QCOMPARE(window.web().requestedAddress(), page);
}

// With the main window in the tray, closing the other windows must not end the program, even where the
// application would quit when its last window closes.
void ShellWindowsTest::closingSecondaryWindowsNeverEndsTheProgram() {
    test::newProgramFolder(QStringLiteral("lastwindow"));
    QApplication::setQuitOnLastWindowClosed(true);
    int lastClosed = 0;
    const auto connection =
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [&lastClosed] { ++lastClosed; });
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hide();
    // The application's own loop runs, as in the program: only there does a last closed window count.
    QTimer::singleShot(0, this, [&] {
        WithAbout(shell, [](AboutDialog& a) { a.close(); });
        shell.openNotification();
        shell.notification()->close();
        shell.menu().close();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    disconnect(connection);
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(lastClosed, 0);
}

void ShellWindowsTest::pageDialogOfHiddenWindowIsAnnouncedAtTheTray_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray: a notification, whose click shows the window") << true;
    QTest::newRow("without a tray: nothing shown") << false;
}

// A page of the hidden main window waits for the member's answer to its dialog: the tray says so, and a
// click on the notification shows the window (with the dialog), not the updater.
void ShellWindowsTest::pageDialogOfHiddenWindowIsAnnouncedAtTheTray() {
    QFETCH(bool, tray);
    test::newProgramFolder(QStringLiteral("pagedialog"));
    MessageBox::ClearShown();
    MainWindow::setTrayAvailableForTesting(tray);
    ShellController shell;
    MainWindow window(&shell);
    window.show();
    window.hideToTray();
    QSignalSpy shown(&shell.tray(), &TrayIcon::messageShown);
    emit window.web().pageDialogWhileHidden();
    MainWindow::setTrayAvailableForTesting(std::nullopt);
    if (!tray) {
        QCOMPARE(shown.count(), 0);
        return;
    }
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().at(0).toString(), QStringLiteral("Orrinda"));
    QCOMPARE(shown.first().at(1).toString(),
             QStringLiteral("门户页面有一个对话框在等您回答，点击此处查看。"));
    QVERIFY(!window.isVisible());
    emit shell.tray().icon().messageClicked();
    QTRY_VERIFY(window.isVisible());
    // No updater lies in this program folder: had the click started it, its failure would be shown.
    QVERIFY(!MessageBox::LastShown().has_value());
}

VQ_SHELL_TEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
