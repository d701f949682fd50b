// The main window for real on the offscreen platform: its load from a fixture skin, its layout, its own
// frame, and the pictures its buttons and tabs show as the mouse moves over them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ClientState.h"
#include "FixtureSkin.h"
#include "GuiTestEnvironment.h"
#include "MainWindow.h"
#include "MainWindowHooks.h"
#include "ProgramPaths.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "velquist/BuildConfig.h"

using namespace velquist;
using velquist::test::FixtureSkin;

namespace {

class RecordingHooks : public MainWindowHooks {
public:
    void setUpTray(MainWindow& window) override {
        calls << QStringLiteral("setUpTray");
        addressAtTraySetup = window.web().requestedAddress();
    }
    void popupMainMenuFromButton() override { calls << QStringLiteral("popupMainMenuFromButton"); }
    void closeButtonClicked() override { calls << QStringLiteral("closeButtonClicked"); }
    void openNotification() override { calls << QStringLiteral("openNotification"); }
    void unload() override { calls << QStringLiteral("Unload"); }

    QStringList calls;
    QString addressAtTraySetup;
};

QString KeyOf(const QWidget* control) { return control->property("skinKey").toString(); }

QColor ColorShown(const QWidget* control) {
    const QImage image = const_cast<QWidget*>(control)->grab().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

const QString kBase = QString::fromUtf8(build::kPortalBase);

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadBuildsTheWindowFromTheSkin();
#ifndef Q_OS_WIN
    // Windows shortcuts are .lnk files: the OS tests and the end-to-end run under Wine check them.
    void loadRequestsBothShortcutsToTheRealExecutable();
#endif
    void layoutAtTheDesignSize();
    void logoWideEnoughHidesTabsUntilTheWindowWidens();
    void paintingTilesTheTopBarAndDrawsTheTitle();
    void backColorFromTheSkin_data();
    void backColorFromTheSkin();
    void skinLoadsFromAFolderNamedInChinese();
    void valueNamingASubFolderLoadsFromIt();
    void brokenSkinLeavesAUsableWindow_data();
    void brokenSkinLeavesAUsableWindow();
    void toolboxHeadingInAnyCase_data();
    void toolboxHeadingInAnyCase();

    void pointerShapeFollowsTheEdges();
    void dragOnTheTopBarMovesTheWindow_data();
    void dragOnTheTopBarMovesTheWindow();
    void resizeInwardsStopsAtTheDesignSize_data();
    void resizeInwardsStopsAtTheDesignSize();
    void maximizeAndRestoreRoundTrip();
    void twoDoubleClicksRestoreTheExactGeometry();
    void restoreAfterMovingWhileMaximized();

    void closeButtonHoverAndLeave();
    void pressAndReleaseOnMaximize();
    void holdingAndMovingWithinShowsHover();
    void releaseAwayAfterDraggingOff_data();
    void doubleClickOnAControlIsOneClick();
    void releaseAwayAfterDraggingOff();
    void rightButtonShowsPressedAndHoverButRunsNothing();
    void buttonClicksReachTheirActions();
    void replacedImageShowsAtTheNextHover();

    void tabHoverIgnoresTheSelectedTab();
    void tab2ClickOpensTheCompanyList();
    void clickingTheSelectedTabLoadsItAgain();
    void rightReleaseOverTheSelectedTabKeepsItsHoverImage();

    void closeUnloadsOnceAndHidingNever();
    void timerOpensTheNotificationOnce();

private:
    MainWindow& MakeWindow(bool show = true);
    QWidget* Control(const char* name) const;

    std::unique_ptr<QTemporaryDir> program_;
    std::unique_ptr<FixtureSkin> skin_;
    RecordingHooks hooks_;
    std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::initTestCase() { velquist::test::quietPlatformWarnings(); }

void MainWindowTest::init() {
    program_ = std::make_unique<QTemporaryDir>();
    QVERIFY(program_->isValid());
    skin_ = std::make_unique<FixtureSkin>(program_->path());
    SetProgramFolder(program_->path().toStdString());
    SkinName = "default";
    SelectedTab = 1;
    hooks_ = RecordingHooks();
    Twips::SetPerPixelForTesting(0, 0);
    WebBrowser::setEngineEnabledForTesting(false);
}

void MainWindowTest::cleanup() {
    window_.reset();
    Twips::SetPerPixelForTesting(0, 0);
}

MainWindow& MainWindowTest::MakeWindow(bool show) {
    window_ = std::make_unique<MainWindow>(&hooks_);
    if (show) {
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    }
    return *window_;
}

QWidget* MainWindowTest::Control(const char* name) const {
    return window_->findChild<QWidget*>(QString::fromLatin1(name));
}

void MainWindowTest::loadBuildsTheWindowFromTheSkin() {
    MainWindow& w = MakeWindow();
    QCOMPARE(w.windowTitle(), QStringLiteral("Orrinda"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.size(), QSize(980, 615));
    QCOMPARE(w.geometry().center(), QRect(0, 0, 1920, 1080).center());

    QCOMPARE(KeyOf(Control("topBarTile")), QStringLiteral("TopBackImage"));
    QVERIFY(!Control("topBarTile")->isVisible());
    const char* normal[] = {"MenuImage", "MinImage", "MaxImage", "NormalImage", "CloseImage"};
    for (int i = 0; i < 5; ++i) {
        QWidget* button = Control(qPrintable(QStringLiteral("titleButton%1").arg(i)));
        QCOMPARE(KeyOf(button), QLatin1String(normal[i]));
        QCOMPARE(button->size(), FixtureSkin::SizeOf(QLatin1String(normal[i])));
        QCOMPARE(ColorShown(button), FixtureSkin::ColorOf(QLatin1String(normal[i])));
        QCOMPARE(button->isVisible(), i != 3);
    }
    QCOMPARE(KeyOf(Control("logo")), QStringLiteral("Logo"));
    QCOMPARE(Control("logo")->size(), QSize(100, 40));
    QCOMPARE(Control("windowIcon")->size(), QSize(16, 16));
    QCOMPARE(KeyOf(Control("portalTab1")), QStringLiteral("Command1ClickImage"));
    QCOMPARE(KeyOf(Control("portalTab2")), QStringLiteral("Command2Image"));
    QVERIFY(Control("portalTab1")->isVisible());
    QVERIFY(Control("portalTab2")->isVisible());
    QVERIFY(!Control("portalTab0")->isVisible());

    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/vlq_client.php"));
    QCOMPARE(SelectedTab, std::int16_t{1});
    // The tray is set up before the first page is asked for.
    QCOMPARE(hooks_.calls, QStringList{QStringLiteral("setUpTray")});
    QVERIFY(hooks_.addressAtTraySetup.isEmpty());
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
    QCOMPARE(w.minimumSize(), QSize(980, 615));
    QCOMPARE(w.maximumSize(), QSize(1920, 1080));
}

#ifndef Q_OS_WIN
void MainWindowTest::loadRequestsBothShortcutsToTheRealExecutable() {
    const QString home = qEnvironmentVariable("HOME");
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    QDir().mkpath(apps);
    const QString desktop = home + QStringLiteral("/Desktop/Orrinda.desktop");
    const QString menu = apps + QStringLiteral("/Orrinda.desktop");
    QFile::remove(desktop);
    QFile::remove(menu);

    MakeWindow(false);
    const QString target = QDir(program_->path()).filePath(QString::fromStdString(ClientExeName()));
    for (const QString& link : {desktop, menu}) {
        QFile file(link);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(link));
        QVERIFY2(QString::fromUtf8(file.readAll()).contains(target), qPrintable(link));
    }
}
#endif

void MainWindowTest::layoutAtTheDesignSize() {
    Twips::SetPerPixelForTesting(15, 15);
    MainWindow& w = MakeWindow();
    const int W = w.width();  // 980 pixels = 14700 twips
    QCOMPARE(W, 980);
    QWidget* close = Control("titleButton4");
    QCOMPARE(close->pos(), QPoint(W - 35 - 7, 0));
    QCOMPARE(Control("titleButton3")->x(), close->x() - 28);
    QCOMPARE(Control("titleButton2")->x(), close->x() - 28);
    QCOMPARE(Control("titleButton1")->x(), close->x() - 28 - 25);
    QCOMPARE(Control("titleButton0")->x(), close->x() - 28 - 25 - 30);
    QCOMPARE(Control("windowIcon")->pos(), QPoint(5, 2));
    QCOMPARE(Control("logo")->pos(), QPoint(W - 100 - 10, 25));
    QCOMPARE(Control("portalTab1")->pos(), QPoint(10, 25));
    QCOMPARE(Control("portalTab2")->pos(), QPoint(90 + 10 + 10, 25));
    QCOMPARE(w.web().geometry(), QRect(5, 90, W - 10, 615 - 92));
}

void MainWindowTest::logoWideEnoughHidesTabsUntilTheWindowWidens() {
    Twips::SetPerPixelForTesting(15, 15);
    // Tab 2 stands at 110 with width 90: it needs the logo's left at 110 + 90 + 10 = 210 or more.
    // At width 980 a logo of 760 has its left at 980 - 760 - 10 = 210; 761 hides tab 2.
    skin_->WriteImage(QStringLiteral("logo.png"), QSize(761, 40), Qt::darkCyan);
    MainWindow& w = MakeWindow();
    QVERIFY(Control("portalTab1")->isVisible());
    QVERIFY(!Control("portalTab2")->isVisible());
    w.resize(981, 615);
    QTRY_VERIFY(Control("portalTab2")->isVisible());

    // Tab 1 (at 10, width 80) needs the logo's left at 100: a logo of 871 at 981 hides it too.
    window_.reset();
    skin_->WriteImage(QStringLiteral("logo.png"), QSize(871, 40), Qt::darkCyan);
    MakeWindow();
    QVERIFY(!Control("portalTab1")->isVisible());
    QVERIFY(!Control("portalTab2")->isVisible());
    window_->resize(1100, 700);
    QTRY_VERIFY(Control("portalTab1")->isVisible());
}

void MainWindowTest::paintingTilesTheTopBarAndDrawsTheTitle() {
    skin_->WriteIni(QStringLiteral("255"));
    MainWindow& w = MakeWindow();
    const QImage image = w.grab().toImage();
    const QColor tile = FixtureSkin::ColorOf(QStringLiteral("TopBackImage"));
    // Tile at the left edge, across the width (the last copy cut off), 60 pixels high.
    QCOMPARE(image.pixelColor(1, 1), tile);
    QCOMPARE(image.pixelColor(w.width() - 1, 59), tile);
    QCOMPARE(image.pixelColor(2, 70), QColor(255, 0, 0));  // margin left of the browser: background
    bool white = false;
    for (int y = 5; y < 22 && !white; ++y) {
        for (int x = 24; x < 200 && !white; ++x) white = image.pixelColor(x, y) == QColor(Qt::white);
    }
    QVERIFY2(white, "the title is drawn in white right of the icon");
}

void MainWindowTest::backColorFromTheSkin_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("color");
    QTest::newRow("white") << "16777215" << QColor(255, 255, 255);
    QTest::newRow("red") << "255" << QColor(255, 0, 0);
    QTest::newRow("not a number: default") << "grey" << QColor(0xEE, 0xEE, 0xEE);
    QTest::newRow("empty: default") << "" << QColor(0xEE, 0xEE, 0xEE);
}

void MainWindowTest::backColorFromTheSkin() {
    QFETCH(QString, value);
    QFETCH(QColor, color);
    skin_->WriteIni(value);
    MainWindow& w = MakeWindow(false);
    QCOMPARE(w.backColor(), color);
}

// A program folder named in Chinese, with a space: on Windows its path crosses the system's code page on
// the way to the files.
void MainWindowTest::skinLoadsFromAFolderNamedInChinese() {
    const QString folder = program_->path() + QStringLiteral("/会员 客户端");
    QVERIFY(QDir().mkpath(folder));
    FixtureSkin skin(folder);
    SetProgramFolder(folder.toStdString());
    MakeWindow(false);
    QCOMPARE(Control("titleButton4")->size(), FixtureSkin::SizeOf(QStringLiteral("CloseImage")));
    QCOMPARE(ColorShown(Control("titleButton4")), FixtureSkin::ColorOf(QStringLiteral("CloseImage")));
    QCOMPARE(Control("logo")->size(), QSize(100, 40));
}

void MainWindowTest::valueNamingASubFolderLoadsFromIt() {
    skin_->WriteImage(QStringLiteral("buttons/close.png"), QSize(44, 18), Qt::darkYellow);
    skin_->WriteIni(QStringLiteral("16777215"), QStringLiteral("ToolBox"),
                    {{QStringLiteral("CloseImage"), QStringLiteral("buttons\\close.png")}});
    MakeWindow(false);
    QCOMPARE(Control("titleButton4")->size(), QSize(44, 18));
    QCOMPARE(ColorShown(Control("titleButton4")), QColor(Qt::darkYellow));
    // Skins are made where file names ignore letter case: "Buttons\Close.PNG" names buttons/close.png.
    window_.reset();
    skin_->WriteIni(QStringLiteral("16777215"), QStringLiteral("ToolBox"),
                    {{QStringLiteral("CloseImage"), QStringLiteral("Buttons\\Close.PNG")}});
    MakeWindow(false);
    QCOMPARE(Control("titleButton4")->size(), QSize(44, 18));
    QCOMPARE(ColorShown(Control("titleButton4")), QColor(Qt::darkYellow));
}

void MainWindowTest::brokenSkinLeavesAUsableWindow_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("no keys at all") << QByteArray("[Config]\r\n");
    QTest::newRow("empty values") << QByteArray(
        "[Config]\r\nbackcolor=\r\nTopBackImage=\r\nCloseImage=\r\nLogo=\r\n[ToolBox]\r\n"
        "Command1Image=\r\nCommand1ClickImage=\r\n");
    QTest::newRow("missing and non-picture files") << QByteArray(
        "[Config]\r\nbackcolor=abc\r\nTopBackImage=nothing.png\r\nCloseImage=Skin.ini\r\n"
        "CloseHoverImage=..\r\nLogo=sub\\none.png\r\n[ToolBox]\r\nCommand1ClickImage=x.png\r\n");
    QTest::newRow("garbage bytes") << QByteArray("\xff\xfe[Con\x00fig\r\n=\r\n[[[\r\n", 17);
}

void MainWindowTest::brokenSkinLeavesAUsableWindow() {
    QFETCH(QByteArray, ini);
    skin_->WriteRawIni(ini);
    MainWindow& w = MakeWindow();
    QCOMPARE(w.backColor(), QColor(0xEE, 0xEE, 0xEE));
    QCOMPARE(Control("topBarTile")->size(), QSize(0, 0));
    QCOMPARE(Control("titleButton4")->size(), QSize(0, 0));
    QCOMPARE(Control("logo")->size(), QSize(0, 0));
    QVERIFY(!w.grab().isNull());  // painting with no tile ends
    // Hover and clicks on what is left, frame actions and the tabs still work.
    QTest::mouseMove(Control("titleButton4"), QPoint(0, 0));
    w.selectTab(2);
    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/comlist_client.php"));
    w.maximizeAboveTaskbar();
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    w.restoreSavedGeometry();
    QCOMPARE(w.size(), QSize(980, 615));
}

void MainWindowTest::toolboxHeadingInAnyCase_data() {
    QTest::addColumn<QString>("heading");
    QTest::newRow("as written") << "ToolBox";
    QTest::newRow("capitals") << "TOOLBOX";
    QTest::newRow("small letters") << "toolbox";
    QTest::newRow("mixed") << "tOOlbOX";
}

void MainWindowTest::toolboxHeadingInAnyCase() {
    QFETCH(QString, heading);
    skin_->WriteIni(QStringLiteral("16777215"), heading);
    MainWindow& w = MakeWindow(false);
    QCOMPARE(Control("portalTab1")->size(), QSize(80, 30));
    QCOMPARE(Control("portalTab2")->size(), QSize(90, 30));
    w.selectTab(2);
    QCOMPARE(ColorShown(Control("portalTab2")), FixtureSkin::ColorOf(QStringLiteral("Command2ClickImage")));
    QCOMPARE(ColorShown(Control("portalTab1")), FixtureSkin::ColorOf(QStringLiteral("Command1Image")));
}

void MainWindowTest::pointerShapeFollowsTheEdges() {
    Twips::SetPerPixelForTesting(15, 15);
    MainWindow& w = MakeWindow();
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        // 980 x 615 pixels at 15: zones are x < 5, x > 975, y < 5, y > 610.
        {{4, 4}, Qt::SizeFDiagCursor},     {{976, 4}, Qt::SizeBDiagCursor}, {{4, 611}, Qt::SizeBDiagCursor},
        {{976, 611}, Qt::SizeFDiagCursor}, {{4, 60}, Qt::SizeHorCursor},    {{5, 60}, Qt::ArrowCursor},
        {{975, 60}, Qt::ArrowCursor},      {{976, 60}, Qt::SizeHorCursor},  {{400, 4}, Qt::SizeVerCursor},
        {{400, 5}, Qt::ArrowCursor},       {{975, 610}, Qt::ArrowCursor},   {{975, 611}, Qt::SizeVerCursor},
        {{400, 613}, Qt::SizeVerCursor},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(&w, c.at);
        QTRY_COMPARE(w.cursor().shape(), c.shape);
    }
    // The controls keep the standard arrow.
    QCOMPARE(Control("titleButton4")->cursor().shape(), Qt::ArrowCursor);
}

void MainWindowTest::dragOnTheTopBarMovesTheWindow_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left button") << Qt::LeftButton;
    QTest::newRow("right button moves alike") << Qt::RightButton;
}

void MainWindowTest::dragOnTheTopBarMovesTheWindow() {
    QFETCH(Qt::MouseButton, button);
    MainWindow& w = MakeWindow();
    const QPoint start = w.pos();
    QTest::mousePress(&w, button, {}, QPoint(400, 12));
    // A press alone, or a jitter of a pixel, leaves the window where it is (clicks stay clicks).
    QTest::mouseMove(&w, QPoint(401, 13));
    QCOMPARE(w.pos(), start);
    QTest::mouseMove(&w, QPoint(450, 52));
    QTRY_COMPARE(w.pos(), start + QPoint(50, 40));
    QTest::mouseRelease(&w, button, {}, QPoint(450, 52));
    QCOMPARE(w.size(), QSize(980, 615));
}

void MainWindowTest::resizeInwardsStopsAtTheDesignSize_data() {
    QTest::addColumn<double>("perPixel");
    QTest::newRow("15 twips per pixel") << 15.0;
    QTest::newRow("12 twips per pixel") << 12.0;
}

void MainWindowTest::resizeInwardsStopsAtTheDesignSize() {
    QFETCH(double, perPixel);
    Twips::SetPerPixelForTesting(perPixel, perPixel);
    MainWindow& w = MakeWindow();
    w.setGeometry(100, 100, 1300, 900);
    QTRY_COMPARE(w.size(), QSize(1300, 900));
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(1298, 898));
    QTest::mouseMove(&w, QPoint(600, 300));
    QTRY_COMPARE(w.size(), QSize(980, 615));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(600, 300));
    QCOMPARE(w.pos(), QPoint(100, 100));
}

void MainWindowTest::maximizeAndRestoreRoundTrip() {
    MainWindow& w = MakeWindow();
    const QRect before = w.geometry();
    w.maximizeAboveTaskbar();
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    QTRY_COMPARE(w.geometry(), QRect(0, 0, 1920, 1080));  // no taskbar on this screen
    QVERIFY(!Control("titleButton2")->isVisible());
    QVERIFY(Control("titleButton3")->isVisible());
    QCOMPARE(Control("titleButton3")->x(), Control("titleButton4")->x() - 28);
    QCOMPARE(Control("titleButton4")->x(), 1920 - 35 - 7);
    QCOMPARE(w.web().width(), 1920 - 10);
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));

    w.restoreSavedGeometry();
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
    QTRY_COMPARE(w.geometry(), before);
    QVERIFY(Control("titleButton2")->isVisible());
    QVERIFY(!Control("titleButton3")->isVisible());
}

void MainWindowTest::twoDoubleClicksRestoreTheExactGeometry() {
    MainWindow& w = MakeWindow();
    w.setGeometry(123, 77, 1001, 655);
    QTRY_COMPARE(w.geometry(), QRect(123, 77, 1001, 655));
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(400, 12));
    QTRY_COMPARE(w.geometry(), QRect(0, 0, 1920, 1080));
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(400, 12));
    QTRY_COMPARE(w.geometry(), QRect(123, 77, 1001, 655));
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
    // The buttons still follow the pointer afterwards.
    QTest::mouseMove(Control("titleButton4"), QPoint(3, 3));
    QTRY_COMPARE(KeyOf(Control("titleButton4")), QStringLiteral("CloseHoverImage"));
    // QTest's double-click leaves the application believing the left button is still down; let it go so
    // the next window starts clean.
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(400, 12));
}

void MainWindowTest::restoreAfterMovingWhileMaximized() {
    MainWindow& w = MakeWindow();
    const QRect before = w.geometry();
    w.maximizeAboveTaskbar();
    w.setGeometry(300, 200, 1000, 700);
    QTRY_COMPARE(w.geometry(), QRect(300, 200, 1000, 700));
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    w.restoreSavedGeometry();
    QTRY_COMPARE(w.geometry(), before);
}

void MainWindowTest::closeButtonHoverAndLeave() {
    MainWindow& w = MakeWindow();
    QWidget* close = Control("titleButton4");
    QTest::mouseMove(close, QPoint(3, 3));
    QTRY_COMPARE(KeyOf(close), QStringLiteral("CloseHoverImage"));
    QCOMPARE(ColorShown(close), FixtureSkin::ColorOf(QStringLiteral("CloseHoverImage")));
    // The right and bottom edges still count as over the button.
    QTest::mouseMove(close, QPoint(close->width() - 1, close->height() - 1));
    QCOMPARE(KeyOf(close), QStringLiteral("CloseHoverImage"));
    QTest::mouseMove(&w, QPoint(400, 12));
    QTRY_COMPARE(KeyOf(close), QStringLiteral("CloseImage"));
    QVERIFY(hooks_.calls == QStringList{QStringLiteral("setUpTray")});
}

void MainWindowTest::pressAndReleaseOnMaximize() {
    MainWindow& w = MakeWindow();
    QWidget* max = Control("titleButton2");
    QWidget* restore = Control("titleButton3");
    QTest::mouseMove(max, QPoint(3, 3));
    QTest::mousePress(max, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(KeyOf(max), QStringLiteral("MaxClickImage"));
    QTest::mouseRelease(max, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(KeyOf(max), QStringLiteral("MaxHoverImage"));
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    QVERIFY(!max->isVisible());
    QVERIFY(restore->isVisible());
    QCOMPARE(KeyOf(restore), QStringLiteral("NormalImage"));
    QCOMPARE(restore->x(), max->x());
}

void MainWindowTest::holdingAndMovingWithinShowsHover() {
    MakeWindow();
    QWidget* min = Control("titleButton1");
    QTest::mousePress(min, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(KeyOf(min), QStringLiteral("MinClickImage"));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), min->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(min, &move);
    QCOMPARE(KeyOf(min), QStringLiteral("MinHoverImage"));
    // Held and dragged off the button: its normal picture, and no click on release.
    QMouseEvent off(QEvent::MouseMove, QPointF(-20, 5), min->mapToGlobal(QPointF(-20, 5)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(min, &off);
    QCOMPARE(KeyOf(min), QStringLiteral("MinImage"));
    QTest::mouseRelease(min, Qt::LeftButton, {}, QPoint(-20, 5));
    QCOMPARE(KeyOf(min), QStringLiteral("MinImage"));
    QVERIFY(window_->isVisible());
}

// A control that let the mouse go at the movement off it does not see a release away from it; the
// selected tab never lets go, so its release still comes, wherever it happens.
void MainWindowTest::releaseAwayAfterDraggingOff_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("afterRelease");
    QTest::addColumn<QString>("afterReturn");
    const int left = Qt::LeftButton;
    const int right = Qt::RightButton;
    QTest::newRow("close button, left") << "titleButton4" << left << "CloseImage"
                                        << "CloseHoverImage";  // then closes
    QTest::newRow("menu button, right") << "titleButton0" << right << "MenuImage"
                                        << "MenuHoverImage";
    QTest::newRow("other tab") << "portalTab2" << left << "Command2Image"
                               << "Command2ClickImage";  // then selected
    QTest::newRow("selected tab") << "portalTab1" << right << "Command1HoverImage"
                                  << "Command1HoverImage";
}

void MainWindowTest::releaseAwayAfterDraggingOff() {
    QFETCH(QString, control);
    QFETCH(int, button);
    QFETCH(QString, afterRelease);
    QFETCH(QString, afterReturn);
    MainWindow& w = MakeWindow();
    QWidget* box = Control(control.toLatin1().constData());
    const auto held = static_cast<Qt::MouseButton>(button);
    const auto moveTo = [&](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    };
    QTest::mousePress(box, held, {}, QPoint(3, 3));
    moveTo(QPoint(-30, 3), held);
    QTest::mouseRelease(box, held, {}, QPoint(-30, 3));
    QCOMPARE(KeyOf(box), afterRelease);
    QCOMPARE(hooks_.calls, QStringList{QStringLiteral("setUpTray")});
    QCOMPARE(SelectedTab, std::int16_t{1});
    // Dragged off and back over before the release: the release (and a left click) is the control's again.
    QTest::mousePress(box, held, {}, QPoint(3, 3));
    moveTo(QPoint(-30, 3), held);
    moveTo(QPoint(4, 4), held);
    QTest::mouseRelease(box, held, {}, QPoint(4, 4));
    QCOMPARE(KeyOf(box), afterReturn);
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
}

// Press, release and click, then the double-click and its release: one click, no second pressed picture.
void MainWindowTest::doubleClickOnAControlIsOneClick() {
    MakeWindow();
    QWidget* close = Control("titleButton4");
    QWidget* tab = Control("portalTab2");
    for (QWidget* box : {close, tab}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(3, 3), box->mapToGlobal(QPointF(3, 3)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        const QString before = KeyOf(box);
        QApplication::sendEvent(box, &second);
        QCOMPARE(KeyOf(box), before);
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(KeyOf(box).endsWith(QStringLiteral("HoverImage")));
    }
    QCOMPARE(hooks_.calls, (QStringList{QStringLiteral("setUpTray"), QStringLiteral("closeButtonClicked")}));
    QCOMPARE(SelectedTab, std::int16_t{2});
    QCOMPARE(Control("portalTab1")->property("skinKey").toString(), QStringLiteral("Command1Image"));
}

void MainWindowTest::rightButtonShowsPressedAndHoverButRunsNothing() {
    MainWindow& w = MakeWindow();
    QWidget* close = Control("titleButton4");
    QWidget* max = Control("titleButton2");
    for (QWidget* button : {close, max}) {
        QTest::mousePress(button, Qt::RightButton, {}, QPoint(3, 3));
        QVERIFY(KeyOf(button).endsWith(QStringLiteral("ClickImage")));
        QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(3, 3));
        QVERIFY(KeyOf(button).endsWith(QStringLiteral("HoverImage")));
    }
    QCOMPARE(hooks_.calls, QStringList{QStringLiteral("setUpTray")});
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
}

void MainWindowTest::buttonClicksReachTheirActions() {
    MainWindow& w = MakeWindow();
    QTest::mouseClick(Control("titleButton0"), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(Control("titleButton4"), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(hooks_.calls,
             (QStringList{QStringLiteral("setUpTray"), QStringLiteral("popupMainMenuFromButton"),
                          QStringLiteral("closeButtonClicked")}));
    QTest::mouseClick(Control("titleButton2"), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(w.isMaximizedAboveTaskbar(), true);
    QTest::mouseClick(Control("titleButton3"), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(w.isMaximizedAboveTaskbar(), false);
    const QRect before = w.geometry();
    MainWindow::setTrayAvailableForTesting(true);
    QTest::mouseClick(Control("titleButton1"), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!w.isVisible());
    QVERIFY(!hooks_.calls.contains(QStringLiteral("Unload")));
    w.showFromTray();
    QVERIFY(w.isVisible());
    QTRY_COMPARE(w.geometry(), before);
    // Without a notification area nothing could bring a hidden window back: it is minimized instead.
    MainWindow::setTrayAvailableForTesting(false);
    QTest::mouseClick(Control("titleButton1"), Qt::LeftButton, {}, QPoint(2, 2));
    MainWindow::setTrayAvailableForTesting(std::nullopt);
    QVERIFY(w.isVisible());
    QVERIFY(w.isMinimized());
    w.showFromTray();
    QVERIFY(!w.isMinimized());
    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/vlq_client.php"));
}

void MainWindowTest::replacedImageShowsAtTheNextHover() {
    MainWindow& w = MakeWindow();
    QWidget* close = Control("titleButton4");
    QTest::mouseMove(close, QPoint(3, 3));
    QCOMPARE(ColorShown(close), FixtureSkin::ColorOf(QStringLiteral("CloseHoverImage")));
    QTest::mouseMove(&w, QPoint(400, 12));
    skin_->WriteImage(FixtureSkin::FileOf(QStringLiteral("CloseHoverImage")), QSize(50, 22), Qt::magenta);
    QTest::mouseMove(close, QPoint(3, 3));
    QTRY_COMPARE(ColorShown(close), QColor(Qt::magenta));
    QCOMPARE(close->size(), QSize(50, 22));
    // A picture of another size keeps the button's place until the next layout.
    QCOMPARE(close->x(), 980 - 35 - 7);
}

void MainWindowTest::tabHoverIgnoresTheSelectedTab() {
    MainWindow& w = MakeWindow();
    QWidget* tab1 = Control("portalTab1");
    QWidget* tab2 = Control("portalTab2");
    QTest::mouseMove(tab1, QPoint(5, 5));
    QCOMPARE(KeyOf(tab1), QStringLiteral("Command1ClickImage"));
    QTest::mouseMove(tab2, QPoint(5, 5));
    QTRY_COMPARE(KeyOf(tab2), QStringLiteral("Command2HoverImage"));
    QTest::mouseMove(&w, QPoint(400, 12));
    QTRY_COMPARE(KeyOf(tab2), QStringLiteral("Command2Image"));
    QCOMPARE(KeyOf(tab1), QStringLiteral("Command1ClickImage"));
}

void MainWindowTest::tab2ClickOpensTheCompanyList() {
    MainWindow& w = MakeWindow();
    QWidget* tab2 = Control("portalTab2");
    QTest::mousePress(tab2, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(KeyOf(tab2), QStringLiteral("Command2Image"));  // a press changes nothing
    QTest::mouseRelease(tab2, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/comlist_client.php"));
    QCOMPARE(SelectedTab, std::int16_t{2});
    QCOMPARE(KeyOf(tab2), QStringLiteral("Command2ClickImage"));
    QCOMPARE(KeyOf(Control("portalTab1")), QStringLiteral("Command1Image"));
}

void MainWindowTest::clickingTheSelectedTabLoadsItAgain() {
    MainWindow& w = MakeWindow();
    w.web().navigate(QStringLiteral("about:blank"));
    QTest::mouseClick(Control("portalTab1"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/vlq_client.php"));
    QCOMPARE(KeyOf(Control("portalTab1")), QStringLiteral("Command1ClickImage"));
    QCOMPARE(KeyOf(Control("portalTab2")), QStringLiteral("Command2Image"));
}

void MainWindowTest::rightReleaseOverTheSelectedTabKeepsItsHoverImage() {
    MainWindow& w = MakeWindow();
    QWidget* tab1 = Control("portalTab1");
    QTest::mouseClick(tab1, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(KeyOf(tab1), QStringLiteral("Command1HoverImage"));
    QTest::mouseMove(tab1, QPoint(7, 7));
    QTest::mouseMove(&w, QPoint(400, 12));
    QCOMPARE(KeyOf(tab1), QStringLiteral("Command1HoverImage"));
    QCOMPARE(w.web().requestedAddress(), kBase + QStringLiteral("/vlq_client.php"));
    w.selectTab(1);
    QCOMPARE(KeyOf(tab1), QStringLiteral("Command1ClickImage"));
}

void MainWindowTest::closeUnloadsOnceAndHidingNever() {
    MainWindow& w = MakeWindow();
    w.hide();
    QVERIFY(!hooks_.calls.contains(QStringLiteral("Unload")));
    w.showFromTray();
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    w.close();
    QCOMPARE(hooks_.calls.count(QStringLiteral("Unload")), 1);
}

void MainWindowTest::timerOpensTheNotificationOnce() {
    MakeWindow(false);
    auto* tim = window_->findChild<QTimer*>(QStringLiteral("notificationTimer"));
    QVERIFY(tim != nullptr);
    QCOMPARE(tim->interval(), 20000);
    QVERIFY(tim->isActive());
    tim->setInterval(1);
    tim->start();
    QTRY_COMPARE(hooks_.calls.count(QStringLiteral("openNotification")), 1);
    QVERIFY(!tim->isActive());
    QTest::qWait(20);
    QCOMPARE(hooks_.calls.count(QStringLiteral("openNotification")), 1);
}

VQ_GUI_TEST_MAIN(MainWindowTest, velquist::test::Platform::OffscreenUnlessChosen, nullptr)

#include "tst_MainWindow.moc"
