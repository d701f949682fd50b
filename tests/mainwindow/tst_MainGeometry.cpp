// The window's arithmetic without a window: layout, tile, title, edge zones, the window's own drag,
// taskbar height, size limits and the skin's colour value.
#include <QtTest>

#include "BorderlessFrame.h"
#include "MainLayout.h"
#include "SizeLimits.h"
#include "SkinImage.h"
#include "Taskbar.h"
#include "TestReport.h"

using namespace velquist;

Q_DECLARE_METATYPE(velquist::HitCode)
Q_DECLARE_METATYPE(velquist::PointerShape)

class MainGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void layoutPlacesEveryControl_data();
    void layoutPlacesEveryControl();
    void tabsHideWhenTheLogoComesCloserThan150_data();
    void tabsHideWhenTheLogoComesCloserThan150();
    void browserStepIsSkippedWhenTooSmallButOthersRun();
    void tileCoversTheWholeWidth_data();
    void tileCoversTheWholeWidth();
    void titleTextAndPosition();
    void zonesAtEveryBoundary_data();
    void zonesAtEveryBoundary();
    void ownDragMovesAndResizesWithinLimits_data();
    void ownDragMovesAndResizesWithinLimits();
    void taskbarHeightIsTheStripBelowTheWorkArea_data();
    void taskbarHeightIsTheStripBelowTheWorkArea();
    void sizeLimitsUseTheScreenForZero_data();
    void sizeLimitsUseTheScreenForZero();
    void backColorValue_data();
    void backColorValue();
};

namespace {

MainLayoutSizes FixtureSizes(double logoWidth = 1500) {
    MainLayoutSizes s;
    s.titleButtonWidth = {450, 375, 405, 420, 525};
    s.logoWidth = logoWidth;
    s.tabWidth = {1200, 1350};
    return s;
}

}  // namespace

void MainGeometryTest::layoutPlacesEveryControl_data() {
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::newRow("design size") << 14700.0 << 9225.0;
    QTest::newRow("maximized on 1920x1040") << 28800.0 << 15600.0;
    QTest::newRow("odd size at 12 twips per pixel") << 15612.0 << 9984.0;
}

void MainGeometryTest::layoutPlacesEveryControl() {
    QFETCH(double, W);
    QFETCH(double, H);
    const MainLayout l = computeMainLayout(W, H, FixtureSizes());
    QVERIFY(l.web.has_value());
    QCOMPARE(l.web->left, 75.0);
    QCOMPARE(l.web->top, 1350.0);
    QCOMPARE(l.web->width, W - 150);
    QCOMPARE(l.web->height, H - 1380);
    QCOMPARE(l.icon.left, 75.0);
    QCOMPARE(l.icon.top, 30.0);
    QCOMPARE(l.titleButton[4].left, W - 525 - 105);
    // Maximize and restore share the place that the restore button's width decides.
    QCOMPARE(l.titleButton[3].left, W - 525 - 105 - 420);
    QCOMPARE(l.titleButton[2].left, l.titleButton[3].left);
    QCOMPARE(l.titleButton[1].left, l.titleButton[3].left - 375);
    QCOMPARE(l.titleButton[0].left, l.titleButton[1].left - 450);
    for (const TwipPoint& p : l.titleButton) QCOMPARE(p.top, 0.0);
    QCOMPARE(l.logo.left, W - 1500 - 150);
    QCOMPARE(l.logo.top, 375.0);
    QCOMPARE(l.tab[0].left, 150.0);
    QCOMPARE(l.tab[1].left, 1350.0 + 150 + 150);
    QCOMPARE(l.tab[0].top, 375.0);
    QVERIFY(l.tabVisible[0]);
    QVERIFY(l.tabVisible[1]);
}

void MainGeometryTest::tabsHideWhenTheLogoComesCloserThan150_data() {
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("logoWidth");
    QTest::addColumn<bool>("tab1");
    QTest::addColumn<bool>("tab2");
    // Tab 2 stands at 1650 (width 1350): shown while 1650 <= logoLeft - 1350 - 150.
    const double W = 14700;
    const double logoFor2 = W - 150 - (1650 + 1350 + 150);  // logo left exactly 3150
    QTest::newRow("tab 2 exactly 150 from the logo is shown") << W << logoFor2 << true << true;
    QTest::newRow("tab 2 one twip closer is hidden") << W << logoFor2 + 1 << true << false;
    QTest::newRow("wider window brings tab 2 back") << W + 1 << logoFor2 + 1 << true << true;
    // Tab 1 stands at 150 (width 1200): shown while 150 <= logoLeft - 1200 - 150.
    const double logoFor1 = W - 150 - (150 + 1200 + 150);
    QTest::newRow("tab 1 exactly 150 from the logo is shown") << W << logoFor1 << true << false;
    QTest::newRow("tab 1 one twip closer is hidden") << W << logoFor1 + 1 << false << false;
    QTest::newRow("logo wider than the window") << W << W * 2 << false << false;
}

void MainGeometryTest::tabsHideWhenTheLogoComesCloserThan150() {
    QFETCH(double, W);
    QFETCH(double, logoWidth);
    QFETCH(bool, tab1);
    QFETCH(bool, tab2);
    const MainLayout l = computeMainLayout(W, 9225, FixtureSizes(logoWidth));
    QCOMPARE(l.tabVisible[0], tab1);
    QCOMPARE(l.tabVisible[1], tab2);
}

void MainGeometryTest::browserStepIsSkippedWhenTooSmallButOthersRun() {
    const MainLayout l = computeMainLayout(100, 1000, FixtureSizes());
    QVERIFY(!l.web.has_value());
    QCOMPARE(l.titleButton[4].left, 100.0 - 525 - 105);
    QCOMPARE(l.logo.left, 100.0 - 1500 - 150);
}

void MainGeometryTest::tileCoversTheWholeWidth_data() {
    QTest::addColumn<double>("tile");
    QTest::addColumn<double>("W");
    QTest::addColumn<QList<qint64>>("positions");
    QTest::newRow("half the window: 0, W/2 and W") << 7350.0 << 14700.0 << QList<qint64>{0, 7350, 14700};
    QTest::newRow("last copy cut off") << 6000.0 << 14700.0 << QList<qint64>{0, 6000, 12000};
    QTest::newRow("wider than the window") << 20000.0 << 14700.0 << QList<qint64>{0};
    QTest::newRow("zero width draws nothing") << 0.0 << 14700.0 << QList<qint64>{};
    QTest::newRow("less than half a twip draws nothing") << 0.4 << 14700.0 << QList<qint64>{};
}

void MainGeometryTest::tileCoversTheWholeWidth() {
    QFETCH(double, tile);
    QFETCH(double, W);
    QFETCH(QList<qint64>, positions);
    const std::vector<std::int64_t> xs = tilePositions(tile, W);
    QCOMPARE(QList<qint64>(xs.begin(), xs.end()), positions);
}

void MainGeometryTest::titleTextAndPosition() {
    QCOMPARE(QString::fromStdString(titleText()), QStringLiteral("Orrinda" VQ_PROJECT_TITLE_VERSION "版"));
    const TwipPoint at = titlePosition(75, 240);
    QCOMPARE(at.left, 360.0);
    QCOMPARE(at.top, 75.0);
    // Beyond the 16-bit range of twips: a 3840-pixel window is tiled to its right edge.
    const auto xs = tilePositions(600, 57600);
    QCOMPARE(xs.back(), std::int64_t{57600});
}

void MainGeometryTest::zonesAtEveryBoundary_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<velquist::PointerShape>("shape");
    QTest::addColumn<velquist::HitCode>("code");
    // Window 14700 x 9225: zones are x < 75, x > 14625, y < 75, y > 9150.
    using P = PointerShape;
    using H = HitCode;
    QTest::newRow("top-left corner") << 74.0 << 74.0 << P::SizeNWSE << H::TopLeft;
    QTest::newRow("top-right corner") << 14626.0 << 74.0 << P::SizeNESW << H::TopRight;
    QTest::newRow("bottom-left corner") << 74.0 << 9151.0 << P::SizeNESW << H::BottomLeft;
    QTest::newRow("bottom-right corner") << 14626.0 << 9151.0 << P::SizeNWSE << H::BottomRight;
    QTest::newRow("60 from the left is left") << 60.0 << 4000.0 << P::SizeWE << H::Left;
    QTest::newRow("exactly 75 from the left is not") << 75.0 << 4000.0 << P::Arrow << H::Caption;
    QTest::newRow("right edge, strict") << 14625.0 << 4000.0 << P::Arrow << H::Caption;
    QTest::newRow("right zone") << 14626.0 << 4000.0 << P::SizeWE << H::Right;
    QTest::newRow("top zone") << 5000.0 << 74.0 << P::SizeNS << H::Top;
    QTest::newRow("exactly 75 from the top is not") << 5000.0 << 75.0 << P::Arrow << H::Caption;
    QTest::newRow("bottom edge, strict") << 5000.0 << 9150.0 << P::Arrow << H::Caption;
    QTest::newRow("bottom zone") << 5000.0 << 9151.0 << P::SizeNS << H::Bottom;
    QTest::newRow("left, just below the corner") << 74.0 << 75.0 << P::SizeWE << H::Left;
    QTest::newRow("top, just right of the corner") << 75.0 << 74.0 << P::SizeNS << H::Top;
    QTest::newRow("right, just above the bottom corner") << 14626.0 << 9150.0 << P::SizeWE << H::Right;
    QTest::newRow("bottom, just left of the right corner") << 14625.0 << 9151.0 << P::SizeNS << H::Bottom;
    QTest::newRow("top bar between controls") << 3000.0 << 300.0 << P::Arrow << H::Caption;
}

void MainGeometryTest::zonesAtEveryBoundary() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(velquist::PointerShape, shape);
    QFETCH(velquist::HitCode, code);
    QCOMPARE(pointerShapeAt(x, y, 14700, 9225), shape);
    QCOMPARE(hitTestAt(x, y, 14700, 9225), code);
}

void MainGeometryTest::ownDragMovesAndResizesWithinLimits_data() {
    QTest::addColumn<velquist::HitCode>("code");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QRect>("expected");
    // Start 100,100 1000x700; limits 980x615 .. 1920x1080.
    using H = HitCode;
    QTest::newRow("move") << H::Caption << 30 << -40 << QRect(130, 60, 1000, 700);
    QTest::newRow("right edge outwards") << H::Right << 50 << 0 << QRect(100, 100, 1050, 700);
    QTest::newRow("right edge inwards stops at 980") << H::Right << -200 << 0 << QRect(100, 100, 980, 700);
    QTest::newRow("bottom inwards stops at 615") << H::Bottom << 0 << -300 << QRect(100, 100, 1000, 615);
    QTest::newRow("bottom-right corner inwards")
        << H::BottomRight << -500 << -500 << QRect(100, 100, 980, 615);
    QTest::newRow("left edge keeps the right edge") << H::Left << -20 << 0 << QRect(80, 100, 1020, 700);
    QTest::newRow("left edge inwards stops at 980") << H::Left << 300 << 0 << QRect(120, 100, 980, 700);
    QTest::newRow("top-left corner outwards") << H::TopLeft << -10 << -20 << QRect(90, 80, 1010, 720);
    QTest::newRow("top edge beyond the maximum") << H::Top << 0 << -1000 << QRect(100, -280, 1000, 1080);
    QTest::newRow("top-right corner") << H::TopRight << 15 << 15 << QRect(100, 115, 1015, 685);
    QTest::newRow("bottom-left corner") << H::BottomLeft << 15 << 15 << QRect(115, 100, 985, 715);
}

void MainGeometryTest::ownDragMovesAndResizesWithinLimits() {
    QFETCH(velquist::HitCode, code);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QRect, expected);
    const PixelRect r = dragGeometry(code, {100, 100, 1000, 700}, dx, dy, 980, 615, 1920, 1080);
    QCOMPARE(QRect(r.left, r.top, r.width, r.height), expected);
}

void MainGeometryTest::taskbarHeightIsTheStripBelowTheWorkArea_data() {
    QTest::addColumn<double>("screenTwips");
    QTest::addColumn<double>("perPixel");
    QTest::addColumn<int>("workBottom");
    QTest::addColumn<int>("expected");
    QTest::newRow("40-pixel taskbar at the bottom") << 1080.0 * 15 << 15.0 << 1040 << 600;
    QTest::newRow("taskbar elsewhere") << 1080.0 * 15 << 15.0 << 1080 << 0;
    QTest::newRow("12 twips per pixel") << 1024.0 * 12 << 12.0 << 994 << 360;
    QTest::newRow("work area not reported") << 1080.0 * 15 << 15.0 << 0 << 16200;
    QTest::newRow("held within 16 bits") << 4320.0 * 15 << 15.0 << 0 << 32767;
    // The screen height comes in twips of the vertical factor; the horizontal one serves both conversions.
    QTest::newRow("horizontal factor 12, vertical 15") << 1080.0 * 15 << 12.0 << 1040 << 3720;
    QTest::newRow("half rounds to even, down") << 1080.0 * 15 << 7.5 << 1041 << 8392;
    QTest::newRow("half rounds to even, up") << 1080.0 * 15 << 7.5 << 1039 << 8408;
}

void MainGeometryTest::taskbarHeightIsTheStripBelowTheWorkArea() {
    QFETCH(double, screenTwips);
    QFETCH(double, perPixel);
    QFETCH(int, workBottom);
    QFETCH(int, expected);
    QCOMPARE(int{computeTaskbarHeight(screenTwips, perPixel, workBottom)}, expected);
}

void MainGeometryTest::sizeLimitsUseTheScreenForZero_data() {
    QTest::addColumn<int>("maxW");
    QTest::addColumn<int>("maxH");
    QTest::addColumn<double>("perPixel");
    QTest::addColumn<QSize>("expectedMax");
    QTest::newRow("screen at 15") << 0 << 0 << 15.0 << QSize(1920, 1080);
    QTest::newRow("screen at 12") << 0 << 0 << 12.0 << QSize(1920, 1080);
    QTest::newRow("given maximum") << 1500 << 900 << 15.0 << QSize(1500, 900);
    QTest::newRow("maximum below the minimum is raised") << 500 << 300 << 15.0 << QSize(980, 615);
}

void MainGeometryTest::sizeLimitsUseTheScreenForZero() {
    QFETCH(int, maxW);
    QFETCH(int, maxH);
    QFETCH(double, perPixel);
    QFETCH(QSize, expectedMax);
    const SizeLimits l =
        computeSizeLimits(980, 615, maxW, maxH, 1920 * perPixel, 1080 * perPixel, perPixel, perPixel);
    QCOMPARE(QSize(l.minWidth, l.minHeight), QSize(980, 615));
    QCOMPARE(QSize(l.maxWidth, l.maxHeight), expectedMax);
}

void MainGeometryTest::backColorValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");
    QTest::newRow("white") << "16777215" << true << QColor(255, 255, 255);
    QTest::newRow("red is the low byte") << "255" << true << QColor(255, 0, 0);
    QTest::newRow("blue is the third byte") << "16711680" << true << QColor(0, 0, 255);
    QTest::newRow("black") << "0" << true << QColor(0, 0, 0);
    QTest::newRow("spaces around") << " 65280 " << true << QColor(0, 255, 0);
    QTest::newRow("empty") << "" << false << QColor();
    QTest::newRow("not a number") << "white" << false << QColor();
    QTest::newRow("trailing text") << "255px" << false << QColor();
    QTest::newRow("negative") << "-1" << false << QColor();
    QTest::newRow("beyond 24 bits") << "16777216" << false << QColor();
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << QColor();
}

void MainGeometryTest::backColorValue() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const auto parsed = parseBackColor(text.toStdString());
    QCOMPARE(parsed.has_value(), valid);
    if (valid) QCOMPARE(*parsed, color);
}

VQ_GUILESS_TEST_MAIN(MainGeometryTest)
#include "tst_MainGeometry.moc"
