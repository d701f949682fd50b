// The unread count of the page title on the tray icon, and which click a tray notification runs.
#include <QtTest>

#include "ShellTestEnv.h"
#include "TrayIcon.h"
#include "UnreadCount.h"

using namespace velquist;

namespace {

// The icon as the tray shows it (16 pixels).
QImage Shown(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Red pixels in the lower right quarter, where the badge sits.
int RedInCorner(const QIcon& icon) {
    const QImage image = Shown(icon);
    int red = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
        }
    return red;
}

}  // namespace

class ShellUnreadTest : public QObject {
    Q_OBJECT
private slots:
    void countOfTitle_data();
    void countOfTitle();
    void badgeAndTipFollowTheCount_data();
    void badgeAndTipFollowTheCount();
    void aNotificationsClickRunsItsOwnAction();
};

void ShellUnreadTest::countOfTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");  // 0: none
    QTest::newRow("count and title") << "(3) 站内消息" << 3;
    QTest::newRow("count alone") << "(3)" << 3;
    QTest::newRow("spaces before") << "  (12) 站内消息" << 12;
    QTest::newRow("six digits") << "(999999) x" << 999999;
    QTest::newRow("leading zero") << "(05) x" << 5;
    QTest::newRow("seven digits: too many") << "(1000000) x" << 0;
    QTest::newRow("a number far past int") << "(99999999999999999999) x" << 0;
    QTest::newRow("zero") << "(0) 站内消息" << 0;
    QTest::newRow("no count") << "站内消息" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("count later in the title") << "站内消息 (3)" << 0;
    QTest::newRow("word in brackets") << "(新) 站内消息" << 0;
    QTest::newRow("empty brackets") << "() x" << 0;
    QTest::newRow("no closing bracket") << "(3 x" << 0;
    QTest::newRow("text right after the bracket") << "(3)x" << 0;
    QTest::newRow("negative") << "(-3) x" << 0;
    QTest::newRow("plus") << "(+3) x" << 0;
    QTest::newRow("fraction") << "(3.5) x" << 0;
    QTest::newRow("full-width digits") << "(３) x" << 0;
    QTest::newRow("Arabic-Indic digits") << "(٣) x" << 0;
}

void ShellUnreadTest::countOfTitle() {
    QFETCH(QString, title);
    QFETCH(int, count);
    // No count is no value at all, not a zero.
    QCOMPARE(unreadCountInTitle(title).value_or(-1), count == 0 ? -1 : count);
}

void ShellUnreadTest::badgeAndTipFollowTheCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << "Orrinda"
                          << "";
    QTest::newRow("one") << 1 << "Orrinda\n1 条未读"
                         << "1";
    QTest::newRow("two digits") << 42 << "Orrinda\n42 条未读"
                                << "42";
    QTest::newRow("past 99") << 1234 << "Orrinda\n1234 条未读"
                             << "99+";
}

void ShellUnreadTest::badgeAndTipFollowTheCount() {
    QFETCH(int, count);
    QFETCH(QString, tip);
    QFETCH(QString, badge);
    TrayIcon tray;
    QWidget owner;
    tray.attach(&owner, QStringLiteral("Orrinda"));
    const QIcon plain = tray.icon().icon();
    tray.setUnreadCount(count);
    QCOMPARE(tray.unreadCount(), count);
    QCOMPARE(tray.tip(), tip);
    QCOMPARE(tray.icon().toolTip(), tip);
    if (count > 0) {
        QCOMPARE(unreadBadgeText(count), badge);
        // A red badge at the lower right; the rest of the icon as it was.
        QVERIFY2(RedInCorner(tray.icon().icon()) >= 12,
                 qPrintable(QString::number(RedInCorner(tray.icon().icon()))));
        QCOMPARE(Shown(tray.icon().icon()).pixelColor(1, 1), Shown(plain).pixelColor(1, 1));
    } else {
        QCOMPARE(Shown(tray.icon().icon()), Shown(plain));
    }
    // Back to none: the plain icon and tip again.
    tray.setUnreadCount(0);
    QCOMPARE(tray.tip(), QStringLiteral("Orrinda"));
    QCOMPARE(Shown(tray.icon().icon()), Shown(plain));
    QCOMPARE(RedInCorner(plain), 0);
}

void ShellUnreadTest::aNotificationsClickRunsItsOwnAction() {
    TrayIcon tray;
    QSignalSpy plainClicks(&tray, &TrayIcon::messageClicked);
    int ownClicks = 0;
    tray.showMessage(QStringLiteral("门户"), QStringLiteral("text"), QIcon(), [&] { ++ownClicks; });
    emit tray.icon().messageClicked();
    QTRY_COMPARE(ownClicks, 1);
    QCOMPARE(plainClicks.size(), 0);
    // A notification without an action of its own (the update's) raises messageClicked again.
    tray.showMessage(QStringLiteral("升级"), QStringLiteral("text"));
    emit tray.icon().messageClicked();
    QTRY_COMPARE(plainClicks.size(), 1);
    QCOMPARE(ownClicks, 1);
}

VQ_SHELL_TEST_MAIN(ShellUnreadTest)

#include "shell_unread_test.moc"
