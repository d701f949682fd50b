#include <QtTest>

#include "AboutTexts.h"
#include "PopupSlide.h"
#include "ShellTestEnv.h"
#include "TrayIcon.h"

using namespace velquist;

class ShellUnitsTest : public QObject {
    Q_OBJECT
private slots:
    void slideStepsFromZeroHeight_data();
    void slideStepsFromZeroHeight();
    void versionTextHasZeroThirdField_data();
    void versionTextHasZeroThirdField();
    void agreementHasFourCrLfAndNoFinalBreak();
    void trayGesturesMapToEvents_data();
    void trayGesturesMapToEvents();
};

// Runs the slide from height 0 at top 1000 px to its end, as the window system would report it back.
void ShellUnitsTest::slideStepsFromZeroHeight_data() {
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<int>("growingTicks");
    QTest::addColumn<int>("stepPx");
    QTest::addColumn<int>("fullHeightPx");
    // 348 twips are 29 whole pixels: nine steps of 348, the tenth sets 3480 without moving.
    QTest::newRow("12 twips per pixel") << 12.0 << 9 << 29 << 290;
    // 348 twips are 23.2 pixels: each step is 23 pixels (345 twips), so ten steps fit before the last.
    QTest::newRow("15 twips per pixel") << 15.0 << 10 << 23 << 232;
}

void ShellUnitsTest::slideStepsFromZeroHeight() {
    QFETCH(double, twipsPerPixel);
    QFETCH(int, growingTicks);
    QFETCH(int, stepPx);
    QFETCH(int, fullHeightPx);
    const int startTop = 1000;
    int top = startTop;
    int height = 0;
    for (int tick = 1; tick <= growingTicks; ++tick) {
        const PopupSlideFrame frame = popupSlideStep(top, height, twipsPerPixel);
        QVERIFY2(!frame.finished, qPrintable(QStringLiteral("tick %1").arg(tick)));
        QCOMPARE(frame.heightPx, tick * stepPx);
        QCOMPARE(frame.topPx, startTop - tick * stepPx);
        top = frame.topPx;
        height = frame.heightPx;
    }
    const PopupSlideFrame last = popupSlideStep(top, height, twipsPerPixel);
    QVERIFY(last.finished);
    QCOMPARE(last.heightPx, fullHeightPx);
    QCOMPARE(last.topPx, top);
    // The bottom edge ends below the line it started from by what the last step did not move.
    QCOMPARE(last.topPx + last.heightPx - startTop, fullHeightPx - growingTicks * stepPx);
    if (twipsPerPixel == 12.0) QCOMPARE((last.topPx + last.heightPx - startTop) * 12, 348);
}

void ShellUnitsTest::versionTextHasZeroThirdField_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text's example") << 2010 << 6 << 1 << QStringLiteral("2010.6.0.1版");
    QTest::newRow("no leading zeros") << 2026 << 12 << 0 << QStringLiteral("2026.12.0.0版");
}

void ShellUnitsTest::versionTextHasZeroThirdField() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, expected);
    QCOMPARE(versionText(major, minor, revision), expected);
}

void ShellUnitsTest::agreementHasFourCrLfAndNoFinalBreak() {
    const QString text = agreementText();
    QCOMPARE(text.count(QStringLiteral("\r\n")), 4);
    QCOMPARE(text.count(QLatin1Char('\n')), 4);
    QCOMPARE(text.count(QLatin1Char('\r')), 4);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), QStringLiteral("一旦注册成为 Zantelle 用户，即代表你同意并保证："));
    QCOMPARE(lines.last(), QStringLiteral("（d）你在使用服务时不会违反 Zantelle 一切有效的管理办法和规定"));
    for (int i = 1; i < 5; ++i) QVERIFY(lines[i].startsWith(QChar(0xFF08)));
    // Byte for byte, as UTF-8.
    QCOMPARE(text.toUtf8(), QByteArray("一旦注册成为 Zantelle 用户，即代表你同意并保证：\r\n"
                                       "（a）你提交的个人信息是真实、准确、完整的\r\n"
                                       "（b）你会不断更新个人资料，以符合及时、详尽、准确的要求\r\n"
                                       "（c）你在使用服务时不会违反任何适用的国家法律或法规\r\n"
                                       "（d）你在使用服务时不会违反 Zantelle 一切有效的管理办法和规定"));
}

void ShellUnitsTest::trayGesturesMapToEvents_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("event");
    QTest::newRow("left click shows") << int(QSystemTrayIcon::Trigger) << int(TrayEvent::ShowRequest);
    QTest::newRow("double click shows") << int(QSystemTrayIcon::DoubleClick) << int(TrayEvent::ShowRequest);
    QTest::newRow("right click asks for the menu")
        << int(QSystemTrayIcon::Context) << int(TrayEvent::MenuRequest);
    QTest::newRow("middle click is ignored") << int(QSystemTrayIcon::MiddleClick) << int(TrayEvent::Ignored);
    QTest::newRow("unknown is ignored") << int(QSystemTrayIcon::Unknown) << int(TrayEvent::Ignored);
}

void ShellUnitsTest::trayGesturesMapToEvents() {
    QFETCH(int, reason);
    QFETCH(int, event);
    QCOMPARE(int(classifyTrayActivation(QSystemTrayIcon::ActivationReason(reason))), event);
}

VQ_SHELL_TEST_MAIN(ShellUnitsTest)
#include "shell_units_test.moc"
