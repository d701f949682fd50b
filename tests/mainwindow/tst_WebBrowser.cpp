// The browser adapter with the real engine: where its profile lives and who owns it, what leaves for the
// system's browser, and the sandbox switch for root.
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include "BrowserProfile.h"
#include "DownloadRules.h"
#include "GuiTestEnvironment.h"
#include "PortalOrigins.h"
#include "PortalPage.h"
#include "WebBrowser.h"
#include "WebEngineEnvironment.h"
#include "WebEnginePageView.h"

using namespace velquist;

namespace {

// The engine's own view inside the control's page area.
QWebEngineView* engineView(const WebBrowser& web) {
    auto* page = qobject_cast<WebEnginePageView*>(web.view());
    return page != nullptr ? page->webView() : nullptr;
}

QStringList g_pageConsole;

void RecordPageConsole(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && QLatin1String(context.category) == QLatin1String("js")) {
        g_pageConsole << message;
    }
}

}  // namespace

class WebBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sandboxIsOffOnlyForRoot();
    void shippedBuildDropsTheEngineDebugEnvironment_data();
    void shippedBuildDropsTheEngineDebugEnvironment();
    void downloadsNeedThePortalAndAClick_data();
    void downloadsNeedThePortalAndAClick();
    void filesThatRunCodeAreNamed_data();
    void filesThatRunCodeAreNamed();
    void noViewUntilTheFirstNavigation();
    void profileGoesWithItsHolderAfterThePages();
    void newWindowRequestsOpenInTheSystemBrowser();
    void pageRequestsAreJudgedByScheme_data();
    void pageRequestsAreJudgedByScheme();
};

// The portal of these tests, and a sign-in page its owner lists.
void WebBrowserTest::initTestCase() {
    PortalOrigins::setForTesting(
        {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("https://signin.example")});
}

void WebBrowserTest::shippedBuildDropsTheEngineDebugEnvironment_data() {
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("kept");
    QTest::newRow("shipped build") << int(EngineBuild::Shipped) << false;
    QTest::newRow("debug build and tests") << int(EngineBuild::Debug) << true;
}

void WebBrowserTest::shippedBuildDropsTheEngineDebugEnvironment() {
    QFETCH(int, build);
    QFETCH(bool, kept);
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:9333");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9333");
    dropEngineDebugEnvironment(EngineBuild(build));
    QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"), kept);
    QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), kept);
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
}

void WebBrowserTest::downloadsNeedThePortalAndAClick_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("msSinceInput");
    QTest::addColumn<bool>("allowed");
    const QString portal = QStringLiteral("http://127.0.0.1:9/list.php");
    QTest::newRow("portal file just after a click")
        << portal << QStringLiteral("http://127.0.0.1:9/a.pdf") << qint64(300) << true;
    QTest::newRow("portal script's file just after a click")
        << portal << QStringLiteral("blob:http://127.0.0.1:9/5d2c") << qint64(300) << true;
    QTest::newRow("no input at all") << portal << QStringLiteral("http://127.0.0.1:9/a.pdf") << qint64(-1)
                                     << false;
    QTest::newRow("input long ago") << portal << QStringLiteral("http://127.0.0.1:9/a.pdf")
                                    << qint64(kDownloadAfterInputMs + 1) << false;
    QTest::newRow("foreign file") << portal << QStringLiteral("http://127.0.0.2:9/a.pdf") << qint64(300)
                                  << false;
    QTest::newRow("foreign blob") << portal << QStringLiteral("blob:http://127.0.0.2:9/5d2c") << qint64(300)
                                  << false;
    QTest::newRow("data file") << portal << QStringLiteral("data:text/plain,x") << qint64(300) << false;
    QTest::newRow("foreign page") << QStringLiteral("http://127.0.0.2:9/")
                                  << QStringLiteral("http://127.0.0.1:9/a.pdf") << qint64(300) << false;
}

void WebBrowserTest::downloadsNeedThePortalAndAClick() {
    QFETCH(QString, page);
    QFETCH(QString, file);
    QFETCH(qint64, msSinceInput);
    QFETCH(bool, allowed);
    QCOMPARE(downloadAllowed(QUrl(page), QUrl(file), msSinceInput), allowed);
}

void WebBrowserTest::filesThatRunCodeAreNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    for (const char* type : {"exe", "msi", "bat", "cmd", "ps1", "vbs", "js", "lnk", "scr", "desktop", "sh"})
        QTest::newRow(type) << QStringLiteral("invoice.") + QLatin1String(type)
                            << QStringLiteral(".") + QLatin1String(type);
    QTest::newRow("upper case") << "INVOICE.EXE"
                                << ".exe";
    QTest::newRow("trailing dot, as Windows runs it") << "invoice.exe."
                                                      << ".exe";
    QTest::newRow("double type") << "invoice.pdf.desktop"
                                 << ".desktop";
    QTest::newRow("document") << "invoice.pdf"
                              << "";
    QTest::newRow("no type") << "invoice"
                             << "";
    QTest::newRow("runnable name inside") << "exe.txt"
                                          << "";
}

void WebBrowserTest::filesThatRunCodeAreNamed() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(runnableFileType(name), type);
}

void WebBrowserTest::sandboxIsOffOnlyForRoot() {
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    prepareWebEngineEnvironment(false);
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu --log-level=3 --lang=zh-CN"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=0");
    prepareWebEngineEnvironment(true);
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--log-level=0 --no-sandbox --lang=zh-CN"));
    // Not the variable that makes the engine announce it on the console.
    QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
}

void WebBrowserTest::noViewUntilTheFirstNavigation() {
    WebBrowser web;
    QVERIFY(web.view() == nullptr);
    QStringList outside;
    WebBrowser::setOpenOutsideHandlerForTesting([&](const QString& a) { outside << a; });
    web.openOutside(QStringLiteral("http://127.0.0.1:1/help"));
    WebBrowser::setOpenOutsideHandlerForTesting({});
    QCOMPARE(outside, QStringList{QStringLiteral("http://127.0.0.1:1/help")});
    QVERIFY(web.view() == nullptr);
}

// The holder deletes the profile after the last page and the engine has nothing to complain about; without
// a holder a control records the address and shows nothing.
void WebBrowserTest::profileGoesWithItsHolderAfterThePages() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Release of profile requested")));
    QPointer<QWebEngineProfile> made;
    {
        BrowserProfile held;
        WebBrowser first;
        WebBrowser second;
        first.navigate(QStringLiteral("about:blank"));
        second.navigate(QStringLiteral("about:blank"));
        QVERIFY(first.view() != nullptr && second.view() != nullptr);
        made = engineView(first)->page()->profile();
        QVERIFY(made != nullptr);
        QCOMPARE(made.data(), BrowserProfile::shared());
        QCOMPARE(engineView(second)->page()->profile(), made.data());
    }
    QVERIFY2(made.isNull(), "the holder deletes the profile");
    QVERIFY(BrowserProfile::shared() == nullptr);

    WebBrowser unheld;
    unheld.navigate(QStringLiteral("about:blank"));
    QVERIFY(unheld.view() == nullptr);
    QCOMPARE(unheld.requestedAddress(), QStringLiteral("about:blank"));
}

void WebBrowserTest::newWindowRequestsOpenInTheSystemBrowser() {
    QStringList outside;
    WebBrowser::setOpenOutsideHandlerForTesting([&](const QString& a) { outside << a; });
    {
        BrowserProfile held;
        WebBrowser web;
        web.resize(400, 300);
        web.show();
        web.navigate(QStringLiteral("about:blank"));
        QVERIFY(web.view() != nullptr);

        QWebEngineProfile* profile = engineView(web)->page()->profile();
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(profile->persistentStoragePath().startsWith(data),
                 qPrintable(profile->persistentStoragePath()));
        QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));

        QSignalSpy loaded(engineView(web), &QWebEngineView::loadFinished);
        engineView(web)->setHtml(QStringLiteral("<html><body>portal</body></html>"),
                                 QUrl(QStringLiteral("http://127.0.0.1:9/")));
        QVERIFY(loaded.wait(20000));
        // A script opens nothing by itself, not even an http window (the clicks are tst_PageGuard's).
        engineView(web)->page()->runJavaScript(
            QStringLiteral("window.open('file:///etc/passwd');"
                           "window.open('http://127.0.0.1:9/company.php?id=3', '_blank');"));

        // What the page writes to its console stays off the program's output.
        g_pageConsole.clear();
        const QtMessageHandler previous = qInstallMessageHandler(RecordPageConsole);
        engineView(web)->page()->runJavaScript(QStringLiteral("console.warn('w'); console.error('e');"));
        bool done = false;
        engineView(web)->page()->runJavaScript(QStringLiteral("console.info('i'); 1"),
                                               [&](const QVariant&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTest::qWait(200);
        qInstallMessageHandler(previous);
        QVERIFY2(g_pageConsole.isEmpty(), qPrintable(g_pageConsole.join(QLatin1Char('|'))));
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('|'))));
        QCOMPARE(engineView(web)->url(), QUrl(QStringLiteral("http://127.0.0.1:9/")));

        // Ctrl+wheel over the page zooms; a plain wheel does not.
        QWidget* surface = engineView(web)->focusProxy();
        QVERIFY(surface != nullptr);
        const QPointF at(50, 50);
        QWheelEvent zoomIn(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &zoomIn);
        QVERIFY(engineView(web)->zoomFactor() > 1.05);
        const double zoomed = engineView(web)->zoomFactor();
        QWheelEvent scroll(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &scroll);
        QCOMPARE(engineView(web)->zoomFactor(), zoomed);

        // F5 reloads the page shown.
        QSignalSpy started(engineView(web), &QWebEngineView::loadStarted);
        web.activateWindow();
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 10000);
    }
    WebBrowser::setOpenOutsideHandlerForTesting({});
}

void WebBrowserTest::pageRequestsAreJudgedByScheme_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("userInitiated");
    QTest::addColumn<int>("verdict");
    const int link = QWebEnginePage::NavigationTypeLinkClicked;
    const int other = QWebEnginePage::NavigationTypeOther;
    const int load = int(PageRequestVerdict::Load), outside = int(PageRequestVerdict::openOutside),
              refuse = int(PageRequestVerdict::Refuse);
    const int typed = QWebEnginePage::NavigationTypeTyped, redirect = QWebEnginePage::NavigationTypeRedirect;
    QTest::newRow("portal link stays in the page")
        << "http://127.0.0.1:9/a" << false << link << true << true << load;
    QTest::newRow("portal by script")
        << "http://127.0.0.1:9/b?x=1" << false << other << true << false << load;
    QTest::newRow("listed sign-in page, default port written")
        << "HTTPS://signin.example:443/" << false << redirect << true << false << load;
    QTest::newRow("portal host on another port, clicked")
        << "http://127.0.0.1:10/a" << false << link << true << true << outside;
    QTest::newRow("portal host by https, redirected")
        << "https://127.0.0.1:9/a" << false << redirect << true << false << refuse;
    QTest::newRow("foreign link clicked goes to the system")
        << "http://127.0.0.2:9/login" << false << link << true << true << outside;
    QTest::newRow("foreign by script")
        << "http://127.0.0.2:9/login" << false << other << true << false << refuse;
    QTest::newRow("foreign by redirect")
        << "http://127.0.0.2:9/login" << false << redirect << true << false << refuse;
    QTest::newRow("foreign typed by the program")
        << "http://127.0.0.2:9/" << false << typed << true << false << refuse;
    QTest::newRow("foreign frame") << "http://127.0.0.2:9/frame" << false << other << false << false
                                   << refuse;
    QTest::newRow("portal frame") << "http://127.0.0.1:9/frame" << false << other << false << false << load;
    QTest::newRow("file link in the page") << "file:///etc/passwd" << false << link << true << true << refuse;
    QTest::newRow("smb link in the page") << "smb://host/share" << false << link << true << true << refuse;
    QTest::newRow("custom scheme link") << "x-foo://run" << false << link << true << true << refuse;
    QTest::newRow("clicked mailto goes to the system")
        << "mailto:a@b.example" << false << link << true << true << outside;
    QTest::newRow("scripted mailto does not")
        << "mailto:a@b.example" << false << other << true << false << refuse;
    QTest::newRow("mailto in a frame does not")
        << "mailto:a@b.example" << false << link << false << true << refuse;
    QTest::newRow("the program's blank page")
        << "about:blank" << false << int(QWebEnginePage::NavigationTypeTyped) << true << false << load;
    QTest::newRow("a script's blank page") << "about:blank" << false << other << true << false << refuse;
    QTest::newRow("custom scheme in a frame") << "x-foo://run" << false << link << false << true << refuse;
    QTest::newRow("a frame's inline page") << "about:blank" << false << other << false << false << load;
    QTest::newRow("clicked new window") << "http://127.0.0.1:9/b" << true << 0 << true << true << outside;
    QTest::newRow("scripted new window") << "http://127.0.0.1:9/b" << true << 0 << true << false << refuse;
    QTest::newRow("clicked new window, file") << "file:///etc/passwd" << true << 0 << true << true << refuse;
    QTest::newRow("clicked new window, mailto")
        << "mailto:a@b.example" << true << 0 << true << true << outside;
}

void WebBrowserTest::pageRequestsAreJudgedByScheme() {
    QFETCH(QString, url);
    QFETCH(bool, newWindow);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, userInitiated);
    QFETCH(int, verdict);
    const PageRequestVerdict got =
        newWindow ? judgeNewWindow(QUrl(url), userInitiated)
                  : judgeNavigation(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame);
    QCOMPARE(int(got), verdict);
}

VQ_GUI_TEST_MAIN(WebBrowserTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_WebBrowser.moc"
