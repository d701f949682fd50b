#include <QtTest>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

#include <functional>

#include "AboutText.h"
#include "GetTaskbarHeight.h"
#include "Shell.h"
#include "ShellTestEnv.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "frmAD.h"
#include "frmAbout.h"
#include "frmMain.h"
#include "frmMenu.h"
#include "velquist/BuildConfig.h"

using namespace velquist;

namespace {

QString Portal(const char* path) { return QString::fromUtf8(build::kPortalBase) + QString::fromUtf8(path); }

bool WithAbout(Shell& shell, const std::function<void(frmAbout&)>& action) {
    bool seen = false;
    // A timer of this call's own, so that it cannot fire later when no window opened.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* about = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
        if (about == nullptr) return;
        seen = true;
        action(*about);
        if (about->isVisible()) about->reject();
    });
    timer.start(0);
    shell.ShowAbout();
    return seen;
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
    void aboutShowsTextsAndLayout();
    void aboutClosesByEveryWay_data();
    void aboutClosesByEveryWay();
    void aboutLinksOpenOutsideAndStayOpen();
    void closingSecondaryWindowsNeverEndsTheProgram();
};

void ShellWindowsTest::cleanup() {
    Twips::SetPerPixelForTesting(15, 15);
    WebBrowser::SetOpenOutsideHandlerForTesting({});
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
    test::NewProgramFolder(QStringLiteral("slide"));
    Shell shell;
    frmMain window(&shell);
    shell.OpenNotification();
    frmAD* ad = shell.notification();
    QVERIFY(ad != nullptr);
    QVERIFY(ad->timAni.isActive());
    QCOMPARE(ad->timAni.interval(), 1);
    QVERIFY(!ad->timClose.isActive());
    ad->timAni.stop();  // the ticks below stand for the timer's

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int width = qRound(4680 / twipsPerPixel);
    const int top0 = qRound((screen.height() * twipsPerPixel - GetTaskbarHeight()) / twipsPerPixel);
    QCOMPARE(ad->geometry(), QRect(screen.right() + 1 - width, top0, width, 0));
    QCOMPARE(ad->TargetHeight(), 3480);
    QCOMPARE(ad->web->RequestedAddress(), Portal("/vlq_client.php?do=ad"));
    QCOMPARE(ad->Label1->text(), QStringLiteral("热点导航"));
    QCOMPARE(ad->Label1->pos(), Twips::PointToPixels(75, 90));
    QCOMPARE(ad->Label1->size(), Twips::SizeToPixels(3015, 255));
    QCOMPARE(ad->Label1->font().families().first(), QStringLiteral("宋体"));
    QCOMPARE(ad->Label1->font().pointSizeF(), 10.5);
    QVERIFY(!ad->Label1->font().bold());
    QCOMPARE(ad->Label1->palette().color(QPalette::WindowText), ad->palette().color(QPalette::Window));
    QCOMPARE(ad->Image1->geometry(), Twips::ToPixels(4440, 105, 195, 165));
    QVERIFY(ad->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(ad->windowType(), Qt::Tool);
    QCOMPARE(ad->parentWidget(), static_cast<QWidget*>(&window));

    for (int tick = 1; tick <= growingTicks; ++tick) {
        ad->timAni_Timer();
        QCOMPARE(ad->geometry(),
                 QRect(screen.right() + 1 - width, top0 - tick * stepPx, width, tick * stepPx));
        QCOMPARE(ad->web->geometry(), Twips::ToPixels(0, 375, 4680, 3105));
        QVERIFY(!ad->timClose.isActive());
    }
    ad->timAni.start();
    ad->timAni_Timer();
    const int fullHeight = qRound(3480 / twipsPerPixel);
    QCOMPARE(ad->geometry(),
             QRect(screen.right() + 1 - width, top0 - growingTicks * stepPx, width, fullHeight));
    // Idle afterwards: the 1 ms timer is off, only the one-minute close timer runs.
    QVERIFY(!ad->timAni.isActive());
    QVERIFY(ad->timClose.isActive());
    QCOMPARE(ad->timClose.interval(), 60000);
}

void ShellWindowsTest::popupOpensOncePerRunAlsoWhenHidden() {
    test::NewProgramFolder(QStringLiteral("once"));
    Shell shell;
    frmMain window(&shell);
    window.show();
    window.hide();
    shell.OpenNotification();
    QPointer<frmAD> ad = shell.notification();
    QVERIFY(ad != nullptr);
    QTRY_VERIFY(ad->isVisible());
    shell.OpenNotification();
    QCOMPARE(window.findChildren<frmAD*>().size(), 1);
    // The slide runs by itself to its end and stops its fast timer.
    QTRY_VERIFY(!ad->timAni.isActive());
    QCOMPARE(ad->height(), Twips::ToPixelsY(3480));
    ad->close();
    QTRY_VERIFY(ad == nullptr);
    shell.OpenNotification();
    QVERIFY(shell.notification() == nullptr);
    QVERIFY(window.findChildren<frmAD*>().isEmpty());
}

void ShellWindowsTest::popupClosePictureClosesMidSlide() {
    test::NewProgramFolder(QStringLiteral("closepicture"));
    Shell shell;
    frmMain window(&shell);
    shell.OpenNotification();
    QPointer<frmAD> ad = shell.notification();
    ad->timAni.stop();
    ad->timAni_Timer();
    ad->timAni.start();
    // Pressed on the picture but released off it: no click.
    QTest::mousePress(ad->Image1, Qt::LeftButton);
    QTest::mouseRelease(ad->Image1, Qt::LeftButton, {}, QPoint(-5, ad->Image1->height() + 5));
    QVERIFY(ad != nullptr && !ad->isHidden());
    QTest::mouseClick(ad->Image1, Qt::LeftButton);
    QVERIFY(!ad->isVisible());
    QVERIFY(!ad->timAni.isActive());
    QVERIFY(!ad->timClose.isActive());
    QTRY_VERIFY(ad == nullptr);
    shell.OpenNotification();
    QVERIFY(shell.notification() == nullptr);
}

void ShellWindowsTest::popupClosesAMinuteAfterSlide() {
    test::NewProgramFolder(QStringLiteral("minute"));
    Shell shell;
    frmMain window(&shell);
    shell.OpenNotification();
    QPointer<frmAD> ad = shell.notification();
    QTRY_VERIFY(ad->timClose.isActive());
    QVERIFY(ad->timClose.isSingleShot());
    ad->timClose_Timer();
    QTRY_VERIFY(ad == nullptr);
}

void ShellWindowsTest::popupClosesWithMainWindow() {
    test::NewProgramFolder(QStringLiteral("unload"));
    Shell shell;
    frmMain window(&shell);
    bool ended = false;
    shell.SetProcessEndForTesting([&ended] { ended = true; });
    window.show();
    shell.menu();
    shell.OpenNotification();
    QPointer<frmAD> ad = shell.notification();
    // Closed by the system rather than through ExitProgram (no quit dialog, no menu item).
    window.close();
    QVERIFY(!shell.tray().IsOn());
    QVERIFY(!ended);
    QTRY_VERIFY(ad == nullptr);
    // With no window and no tray icon left, the client ends rather than lingering unseen.
    QTRY_VERIFY(ended);
    QTRY_VERIFY(shell.loadedMenu() == nullptr);
}

void ShellWindowsTest::aboutShowsTextsAndLayout() {
    test::NewProgramFolder(QStringLiteral("about"));
    Shell shell;
    frmMain window(&shell);
    const QString version = QStringLiteral("%1.%2.0.%3版")
                                .arg(build::kVersionMajor)
                                .arg(build::kVersionMinor)
                                .arg(build::kVersionRevision);
    QVERIFY(WithAbout(shell, [&](frmAbout& a) {
        QCOMPARE(a.size(), Twips::SizeToPixels(6330, 4665));
        QVERIFY(a.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(a.isModal());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(a.geometry().center().x() - screen.center().x()) <= 1);
        QCOMPARE(a.Label1->text(), QStringLiteral("关于Orrinda") + version);
        QCOMPARE(a.Label1->geometry(), Twips::ToPixels(360, 72, 3255, 240));
        QVERIFY(a.Label1->font().bold());
        QCOMPARE(a.Label1->font().families().first(), QStringLiteral("宋体"));
        QCOMPARE(a.Label1->font().pointSizeF(), 10.5);
        QCOMPARE(a.Label2->text(), QStringLiteral("Velquist ") + version);
        QCOMPARE(a.Label2->geometry(), Twips::ToPixels(120, 1680, 3975, 255));
        QCOMPARE(a.Label4->text(), Portal("/"));
        QCOMPARE(a.Label4->geometry(), Twips::ToPixels(120, 2235, 3735, 255));
        QCOMPARE(a.Label5->text(), QStringLiteral("查看用户协议"));
        QCOMPARE(a.Label5->geometry(), Twips::ToPixels(5160, 2235, 1095, 255));
        QCOMPARE(a.Text1->geometry(), Twips::ToPixels(120, 2608, 6070, 1376));
        QVERIFY(!a.Text1->isEnabled());
        QCOMPARE(a.Text1->frameShape(), QFrame::NoFrame);
        QCOMPARE(a.Text1->document()->blockCount(), 5);
        QCOMPARE(a.Text1->document()->lastBlock().text(),
                 QStringLiteral("（d）你在使用服务时不会违反 Zantelle 一切有效的管理办法和规定"));
        QCOMPARE(a.Text1->toPlainText(),
                 AgreementText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(a.Image1->geometry(), Twips::ToPixels(5591, 22, 675, 240));
        QCOMPARE(a.Image2->geometry(), Twips::ToPixels(5128, 4170, 1095, 345));
        QCOMPARE(a.cmdOK->geometry(), Twips::ToPixels(8565, 8265, 1500, 345));
        QCOMPARE(a.cmdOK->text(), QStringLiteral("确定"));
        QVERIFY(!a.rect().intersects(a.cmdOK->geometry()));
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
    test::NewProgramFolder(QStringLiteral("aboutclose"));
    Shell shell;
    frmMain window(&shell);
    bool closed = false;
    QVERIFY(WithAbout(shell, [&](frmAbout& a) {
        connect(&a, &QDialog::finished, [&closed] { closed = true; });
        if (how == "enter") QTest::keyClick(&a, Qt::Key_Return);
        if (how == "escape") QTest::keyClick(&a, Qt::Key_Escape);
        if (how == "image1") QTest::mouseClick(a.Image1, Qt::LeftButton);
        if (how == "image2") QTest::mouseClick(a.Image2, Qt::LeftButton);
        QVERIFY(!a.isVisible());
    }));
    QVERIFY(closed);
}

void ShellWindowsTest::aboutLinksOpenOutsideAndStayOpen() {
    test::NewProgramFolder(QStringLiteral("aboutlinks"));
    Shell shell;
    frmMain window(&shell);
    const QString page = window.web().RequestedAddress();
    QStringList opened;
    WebBrowser::SetOpenOutsideHandlerForTesting([&opened](const QString& address) { opened << address; });
    QVERIFY(WithAbout(shell, [&](frmAbout& a) {
        QTest::mouseClick(a.Label4, Qt::LeftButton);
        QTest::mouseClick(a.Label5, Qt::LeftButton);
        QVERIFY(a.isVisible());
        a.reject();
    }));
    QCOMPARE(opened, QStringList({Portal("/"), Portal("/agreement.php")}));
    QCOMPARE(window.web().RequestedAddress(), page);
}

// With the main window in the tray, closing the other windows must not end the program, even where the
// application would quit when its last window closes.
void ShellWindowsTest::closingSecondaryWindowsNeverEndsTheProgram() {
    test::NewProgramFolder(QStringLiteral("lastwindow"));
    QApplication::setQuitOnLastWindowClosed(true);
    int lastClosed = 0;
    const auto connection =
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [&lastClosed] { ++lastClosed; });
    Shell shell;
    frmMain window(&shell);
    window.show();
    window.hide();
    // The application's own loop runs, as in the program: only there does a last closed window count.
    QTimer::singleShot(0, this, [&] {
        WithAbout(shell, [](frmAbout& a) { a.close(); });
        shell.OpenNotification();
        shell.notification()->close();
        shell.menu().close();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    disconnect(connection);
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(lastClosed, 0);
}

VQ_SHELL_TEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
