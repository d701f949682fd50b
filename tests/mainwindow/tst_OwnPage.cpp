// The client's own page with the real engine, against a portal on a loopback address: for a refused
// connection, an error status without a page, a TLS failure and a renderer that dies twice; the way back by
// itself and by "重试"; and nothing at all in the pop-up.
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "PageEngine.h"
#include "PageProbe.h"
#include "PageRecovery.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

// The chain of fallbacks reads the first h1, or else the whole body, or else an empty object whose
// textContent is undefined, so the script does not throw on a page that has no h1 or no body.
const QString kHeadingScript =
    QStringLiteral("(document.querySelector('h1') || document.body || {}).textContent");

// Asked again and again until it matches: a short wait each time.
QString Heading(QWebEngineView* view) {
    return probe::evaluate(view->page(), kHeadingScript, 1000).toString();
}

}  // namespace

// Each test builds a fresh WebBrowser through show(), while the two loopback sites, the profile
// and the key directory are made once in initTestCase and last for the whole run.
class OwnPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void troubleShowsTheClientsPage_data();
    void troubleShowsTheClientsPage();
    void portalComingBackIsShownByItself();
    void retryButtonLoadsThePortal();
    void rendererIsReloadedOnceThenThePageSaysSo();
    void popupShowsNothing();

private:
    void show(const QString& address, bool ownPage = true);
    QWebEngineView* view() const { return probe::engineView(*web_); }

    std::unique_ptr<LoopbackSite> portal_, secure_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
    // Holds the generated key.pem and cert.pem; QTemporaryDir deletes them when the test object is
    // destroyed.
    QTemporaryDir keys_;
};

void OwnPageTest::initTestCase() {
    probe::recordBrowserLog();
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    portal_->set(QStringLiteral("/"), "200 OK", "<html><body><h1>portal</h1></body></html>");
    // These two paths send an error status with an empty body, so the portal gives no page to
    // show; "/own404" sends a body, which the data table expects to be shown as it is.
    portal_->set(QStringLiteral("/gone"), "404 Not Found", "");
    portal_->set(QStringLiteral("/broken"), "500 Internal Server Error", "");
    portal_->set(QStringLiteral("/own404"), "404 Not Found",
                 "<html><body><h1>portal's own 404</h1></body></html>");
    // A certificate no browser trusts, made for this run.
    QProcess openssl;
    openssl.setWorkingDirectory(keys_.path());
    // -nodes writes the key without a passphrase so QSslKey can load it directly, and the
    // subjectAltName matches the loopback IP, so the only TLS failure left is the untrusted
    // self-signed issuer.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                   "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Allows up to 60 seconds for key generation and reports openssl's stderr if it fails or exits
    // non-zero.
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
             openssl.readAllStandardError().constData());
    QFile cert(keys_.filePath("cert.pem")), key(keys_.filePath("key.pem"));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    secure_ =
        std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")),
                                       QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
    secure_->set(QStringLiteral("/"), "200 OK", "<html><body><h1>secure</h1></body></html>");
    // Runs only after both sites exist, because their base() addresses are the origins being
    // registered.
    PortalOrigins::setForTesting({portal_->base(), secure_->base()});
    held_ = std::make_unique<BrowserProfile>();
}

// Reset before every test so the 300 ms interval set by portalComingBackIsShownByItself does not
// carry into later tests.
void OwnPageTest::init() { PageRecovery::setRetryIntervalForTesting(0); }

// Destroys the browser first, then reopens the portal that some tests close, so each test starts
// with a listening portal.
void OwnPageTest::cleanup() {
    web_.reset();
    portal_->open();
}

// QVERIFY inside this helper returns only from show(), not from the calling test, which then goes
// on with whatever browser exists.
void OwnPageTest::show(const QString& address, bool ownPage) {
    web_ = std::make_unique<WebBrowser>();
    web_->resize(600, 450);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    // Before the first page, as the pop-up chooses it.
    web_->setShowsOwnPage(ownPage);
    web_->navigate(address);
}

void OwnPageTest::troubleShowsTheClientsPage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("secure");
    // closed means the portal is shut before loading, which gives a refused connection; secure
    // picks the TLS site.
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("heading");
    QTest::newRow("connection refused") << "/" << false << true << "暂时无法连接到门户";
    QTest::newRow("404 without a page") << "/gone" << false << false << "门户暂时无法显示这个页面";
    QTest::newRow("500 without a page") << "/broken" << false << false << "门户暂时无法显示这个页面";
    QTest::newRow("404 with the portal's own page") << "/own404" << false << false << "portal's own 404";
    QTest::newRow("certificate no one trusts") << "/" << true << false << "无法安全地连接到门户";
}

void OwnPageTest::troubleShowsTheClientsPage() {
    QFETCH(QString, path);
    QFETCH(bool, secure);
    QFETCH(bool, closed);
    QFETCH(QString, heading);
    if (closed) portal_->close();
    // For example, the certificate row gives secure_->base() + "/", and the 404 row gives
    // portal_->base() + "/gone".
    const QString address = (secure ? secure_->base() : portal_->base()) + path;
    show(address);
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), heading, 20000);
    // The client's page has no portal rights, and F5 goes back to the address, not to the page.
    if (heading != QLatin1String("portal's own 404")) {
        QVERIFY2(!view()->url().toString().startsWith(QLatin1String("http")),
                 qPrintable(view()->url().toString()));
        QCOMPARE(
            probe::evaluate(view()->page(), QStringLiteral("document.getElementById('retry').textContent"))
                .toString(),
            QStringLiteral("重试"));
        // The button's href must equal the exact address that failed, for example portal_->base()
        // + "/broken", so retrying reloads that address.
        QCOMPARE(probe::evaluate(view()->page(), QStringLiteral("document.getElementById('retry').href"))
                     .toString(),
                 address);
    }
    // An empty request list shows that the handshake was refused before any HTTP request reached
    // the site.
    if (secure) QVERIFY(secure_->requests().isEmpty());
}

void OwnPageTest::portalComingBackIsShownByItself() {
    // A non-zero interval lets recovery retry on its own while the portal is closed, without any
    // click.
    PageRecovery::setRetryIntervalForTesting(300);
    portal_->close();
    show(portal_->base() + QStringLiteral("/"));
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("暂时无法连接到门户"), 20000);
    QVERIFY(portal_->open());
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("portal"), 20000);
    // After recovery the view holds the portal's own URL again, not the client's page.
    QCOMPARE(view()->url(), QUrl(portal_->base() + QStringLiteral("/")));
}

void OwnPageTest::retryButtonLoadsThePortal() {
    portal_->close();
    show(portal_->base() + QStringLiteral("/"));
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("暂时无法连接到门户"), 20000);
    QVERIFY(portal_->open());
    QVERIFY(probe::clickElement(view(), QStringLiteral("#retry")));
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("portal"), 20000);
}

void OwnPageTest::rendererIsReloadedOnceThenThePageSaysSo() {
    show(portal_->base() + QStringLiteral("/"));
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("portal"), 20000);
    // Requests counted before the kill; any larger count later shows that a new request came after
    // the renderer died.
    const qsizetype asked = portal_->requests().size();
    // renderProcessPid() is 0 until a renderer process is running, so the test waits for a real
    // pid before killing it.
    QTRY_VERIFY_WITH_TIMEOUT(view()->page()->renderProcessPid() > 0, 20000);
    const qint64 first = view()->page()->renderProcessPid();
    // SIGKILL cannot be caught, so the renderer dies at once; kill returns 0 only if the signal
    // was sent.
    QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    // Reloaded by itself: the portal is asked again and shown.
    QTRY_VERIFY_WITH_TIMEOUT(portal_->requests().size() > asked, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("portal"), 20000);
    // Waiting for a pid different from first makes sure the second kill hits the reloaded renderer
    // and not the dead one.
    QTRY_VERIFY_WITH_TIMEOUT(
        view()->page()->renderProcessPid() > 0 && view()->page()->renderProcessPid() != first, 20000);
    QCOMPARE(::kill(pid_t(view()->page()->renderProcessPid()), SIGKILL), 0);
    // A second death is not reloaded again; instead the client's page reports the crash.
    QTRY_COMPARE_WITH_TIMEOUT(Heading(view()), QStringLiteral("页面意外停止了运行"), 20000);
}

void OwnPageTest::popupShowsNothing() {
    portal_->close();
    // Only log lines added after this point, taken with mid(logged), are searched for the failure
    // message.
    const qsizetype logged = probe::browserLog().size();
    show(portal_->base() + QStringLiteral("/gone"), false);
    QTRY_VERIFY_WITH_TIMEOUT(
        probe::browserLog().mid(logged).join('|').contains(QStringLiteral("could not show")), 20000);
    // An outerHTML under 60 characters means an almost empty document; for example,
    // "<html><head></head><body></body></html>" is 39 characters.
    QTRY_COMPARE_WITH_TIMEOUT(
        probe::evaluate(view()->page(),
                        QStringLiteral("(document.documentElement || {outerHTML: ''}).outerHTML.length < 60"),
                        1000)
            .toBool(),
        true, 20000);
    QCOMPARE(Heading(view()), QString());
}

VQ_GUI_TEST_MAIN(OwnPageTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_OwnPage.moc"
