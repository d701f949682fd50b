// The browser adapter with the real engine: where its profile lives, what leaves for the system's browser,
// and the sandbox switch for root.
#include <QApplication>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include "TestEnvironment.h"
#include "WebBrowser.h"
#include "WebEngineEnvironment.h"

using namespace velquist;

namespace {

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
    void sandboxIsOffOnlyForRoot();
    void noViewUntilTheFirstNavigation();
    void newWindowRequestsOpenInTheSystemBrowser();
};

void WebBrowserTest::sandboxIsOffOnlyForRoot() {
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    PrepareWebEngineEnvironment(false);
    QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    PrepareWebEngineEnvironment(true);
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    if (saved.isNull()) {
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    } else {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    }
}

void WebBrowserTest::noViewUntilTheFirstNavigation() {
    WebBrowser web;
    QVERIFY(web.view() == nullptr);
    QStringList outside;
    WebBrowser::SetOpenOutsideHandlerForTesting([&](const QString& a) { outside << a; });
    web.OpenOutside(QStringLiteral("http://127.0.0.1:1/help"));
    WebBrowser::SetOpenOutsideHandlerForTesting({});
    QCOMPARE(outside, QStringList{QStringLiteral("http://127.0.0.1:1/help")});
    QVERIFY(web.view() == nullptr);
}

void WebBrowserTest::newWindowRequestsOpenInTheSystemBrowser() {
    QStringList outside;
    WebBrowser::SetOpenOutsideHandlerForTesting([&](const QString& a) { outside << a; });
    {
        WebBrowser web;
        web.resize(400, 300);
        web.show();
        web.Navigate2(QStringLiteral("about:blank"));
        QVERIFY(web.view() != nullptr);

        QWebEngineProfile* profile = web.view()->page()->profile();
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(profile->persistentStoragePath().startsWith(data),
                 qPrintable(profile->persistentStoragePath()));
        QVERIFY(data.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));

        QSignalSpy loaded(web.view(), &QWebEngineView::loadFinished);
        web.view()->setHtml(QStringLiteral("<html><body>portal</body></html>"),
                            QUrl(QStringLiteral("http://127.0.0.1:9/")));
        QVERIFY(loaded.wait(20000));
        web.view()->page()->runJavaScript(
            QStringLiteral("window.open('file:///etc/passwd');"
                           "window.open('http://127.0.0.1:9/company.php?id=3', '_blank');"));
        QTRY_COMPARE_WITH_TIMEOUT(outside.size(), 1, 10000);

        // What the page writes to its console stays off the program's output.
        g_pageConsole.clear();
        const QtMessageHandler previous = qInstallMessageHandler(RecordPageConsole);
        web.view()->page()->runJavaScript(QStringLiteral("console.warn('w'); console.error('e');"));
        bool done = false;
        web.view()->page()->runJavaScript(QStringLiteral("console.info('i'); 1"),
                                          [&](const QVariant&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTest::qWait(200);
        qInstallMessageHandler(previous);
        QVERIFY2(g_pageConsole.isEmpty(), qPrintable(g_pageConsole.join(QLatin1Char('|'))));
        QCOMPARE(outside.first(), QStringLiteral("http://127.0.0.1:9/company.php?id=3"));
        QCOMPARE(web.view()->url(), QUrl(QStringLiteral("http://127.0.0.1:9/")));

        // Ctrl+wheel over the page zooms; a plain wheel does not.
        QWidget* surface = web.view()->focusProxy();
        QVERIFY(surface != nullptr);
        const QPointF at(50, 50);
        QWheelEvent zoomIn(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &zoomIn);
        QVERIFY(web.view()->zoomFactor() > 1.05);
        const double zoomed = web.view()->zoomFactor();
        QWheelEvent scroll(at, surface->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &scroll);
        QCOMPARE(web.view()->zoomFactor(), zoomed);

        // F5 reloads the page shown.
        QSignalSpy started(web.view(), &QWebEngineView::loadStarted);
        web.activateWindow();
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 10000);
    }
    WebBrowser::SetOpenOutsideHandlerForTesting({});
}

int main(int argc, char** argv) {
    velquist::test::PrepareEnvironment();
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Velquist"));
        WebBrowserTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    velquist::test::RemoveEnvironment();
    return result;
}

#include "tst_WebBrowser.moc"
