// The browser control's keys and mouse buttons on the stand-in page of the Windows test build: back and
// forward over the addresses it was asked to show, and a find that finds nothing and says so.
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "FindBar.h"
#include "GuiTestEnvironment.h"
#include "PageEngine.h"
#include "PortalOrigins.h"
#include "StandInPageView.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

const QString kPortal = QStringLiteral("http://127.0.0.1:9");

}  // namespace

class StandInKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void historyByKeysAndMouseButtons_data();
    void historyByKeysAndMouseButtons();
    void findFindsNothing();

private:
    StandInPageView* showPages(WebBrowser& web);
};

void StandInKeysTest::initTestCase() { PortalOrigins::setForTesting({kPortal}); }

// /one, /two and /three shown one after the other, the focus in the page.
StandInPageView* StandInKeysTest::showPages(WebBrowser& web) {
    web.resize(400, 300);
    web.show();
    if (!QTest::qWaitForWindowExposed(&web)) return nullptr;
    for (const char* path : {"/one", "/two", "/three"}) web.navigate(kPortal + QLatin1String(path));
    auto* page = qobject_cast<StandInPageView*>(web.view());
    if (page == nullptr) return nullptr;
    web.activateWindow();
    // The page area shows once the control's layout has taken it in.
    if (!QTest::qWaitForWindowActive(&web) || !QTest::qWaitFor([page] { return page->isVisible(); }))
        return nullptr;
    page->setFocus();
    return page;
}

void StandInKeysTest::historyByKeysAndMouseButtons_data() {
    QTest::addColumn<QString>("steps");  // b/f: Alt+Left/Alt+Right, B/F: the mouse's back/forward buttons
    QTest::addColumn<QString>("page");
    QTest::newRow("Alt+Left") << "b"
                              << "/two";
    QTest::newRow("Alt+Left twice, and once more at the start") << "bbb"
                                                                << "/one";
    QTest::newRow("Alt+Right goes forward again") << "bbf"
                                                  << "/two";
    QTest::newRow("nothing ahead") << "f"
                                   << "/three";
    QTest::newRow("mouse back button") << "B"
                                       << "/two";
    QTest::newRow("mouse back and forward buttons") << "BBF"
                                                    << "/two";
}

void StandInKeysTest::historyByKeysAndMouseButtons() {
    QFETCH(QString, steps);
    QFETCH(QString, page);
    PageEngine held;
    WebBrowser web;
    StandInPageView* view = showPages(web);
    QVERIFY(view != nullptr);
    for (const QChar step : steps) {
        if (step == QLatin1Char('b')) QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
        if (step == QLatin1Char('f')) QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
        if (step == QLatin1Char('B')) QTest::mouseClick(view, Qt::BackButton, {}, QPoint(50, 50));
        if (step == QLatin1Char('F')) QTest::mouseClick(view, Qt::ForwardButton, {}, QPoint(50, 50));
    }
    QCOMPARE(view->address().path(), page);
    // A new address after going back drops what lay ahead: back from it is where the steps ended.
    web.navigate(kPortal + QStringLiteral("/four"));
    QVERIFY(!view->canGoForward());
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(view->address().path(), page);
}

void StandInKeysTest::findFindsNothing() {
    PageEngine held;
    WebBrowser web;
    StandInPageView* view = showPages(web);
    QVERIFY(view != nullptr);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = web.findBar();
    QVERIFY(bar != nullptr && bar->isVisible());
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
    QVERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("three"));
    QCOMPARE(bar->countText(), QStringLiteral("无匹配"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
}

VQ_GUI_TEST_MAIN(StandInKeysTest, velquist::test::Platform::OffscreenUnlessChosen, nullptr)

#include "tst_StandInKeys.moc"
