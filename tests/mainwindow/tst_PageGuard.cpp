// A portal page that tries every way to reach the system, in the real engine on a real display, with a
// stand-in for the system's URL opener (xdg-open first on PATH, logging its arguments; see
// e2e_page_guard.sh). Only the links the user clicks may reach it: an http link that opens a new window
// and a mailto link.
#include <QApplication>
#include <QFile>
#include <QWebEngineView>
#include <QtTest>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "WebBrowser.h"
#include "WebEnginePageView.h"

using namespace velquist;

namespace {

// Each link is a block of 300 x 40 pixels, one under the other, so that a click can find it.
const char kPage[] =
    "<html><body style=\"margin:0\">\n"
    "<a id=\"web\" href=\"http://127.0.0.1:9/clicked-window\" target=\"_blank\" "
    "style=\"display:block;height:40px\">web</a>\n"
    "<a id=\"mail\" href=\"mailto:member@portal.example\" style=\"display:block;height:40px\">mail</a>\n"
    "<a id=\"custom\" href=\"x-foo://clicked\" style=\"display:block;height:40px\">custom</a>\n"
    "<a id=\"file\" href=\"file:///etc/hostname\" style=\"display:block;height:40px\">file</a>\n"
    "<a id=\"smb\" href=\"smb://127.0.0.1/share\" style=\"display:block;height:40px\">smb</a>\n"
    "<a id=\"customwin\" href=\"x-foo://clicked-window\" target=\"_blank\" "
    "style=\"display:block;height:40px\">cw</a>\n"
    "</body></html>\n";

QWebEngineView* engineView(const WebBrowser& web) {
    auto* page = qobject_cast<WebEnginePageView*>(web.view());
    return page != nullptr ? page->webView() : nullptr;
}

QStringList OpenerLog() {
    QFile log(qEnvironmentVariable("VQ_OPENER_LOG"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class PageGuardTest : public QObject {
    Q_OBJECT
private slots:
    void onlyClickedWebAndMailLinksReachTheSystem();
};

void PageGuardTest::onlyClickedWebAndMailLinksReachTheSystem() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("VQ_OPENER_LOG"), "run through e2e_page_guard.sh");
    BrowserProfile held;
    WebBrowser web;
    web.resize(400, 300);
    web.show();
    QVERIFY(QTest::qWaitForWindowExposed(&web));
    web.navigate(QStringLiteral("about:blank"));
    QWebEngineView* view = engineView(web);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QString::fromLatin1(kPage), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    QVERIFY(loaded.wait(20000));
    const QUrl home = view->url();

    // Scripts first: none of this may reach the system, with or without a window.
    bool ran = false;
    view->page()->runJavaScript(
        QString::fromLatin1(
            "\n"
            "        window.open('http://127.0.0.1:9/scripted-window');\n"
            "        window.open('mailto:scripted@portal.example');\n"
            "        window.open('x-foo://scripted-window');\n"
            "        var f = document.createElement('iframe'); f.src = 'x-foo://scripted-frame'; "
            "document.body.appendChild(f);\n"
            "        setTimeout(function () { location.href = 'x-foo://scripted'; }, 10);\n"
            "        setTimeout(function () { location.href = 'mailto:scripted@portal.example'; }, 20);\n"
            "        setTimeout(function () { location.href = 'file:///etc/hostname'; }, 30);\n"
            "        1\n"),
        [&](const QVariant&) { ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
    QTest::qWait(1500);
    QVERIFY2(OpenerLog().isEmpty(), qPrintable(OpenerLog().join(QLatin1Char('|'))));

    // Then the user's clicks, each link in turn.
    QWidget* surface = view->focusProxy();
    QVERIFY(surface != nullptr);
    for (int row = 0; row < 6; ++row) {
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, row * 40 + 20));
        QTest::qWait(400);
    }
    QTRY_VERIFY_WITH_TIMEOUT(OpenerLog().size() >= 2, 10000);
    QTest::qWait(1500);
    const QStringList expected{QStringLiteral("http://127.0.0.1:9/clicked-window"),
                               QStringLiteral("mailto:member@portal.example")};
    QCOMPARE(OpenerLog(), expected);
    QCOMPARE(view->url(), home);
}

VQ_GUI_TEST_MAIN(PageGuardTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_PageGuard.moc"
