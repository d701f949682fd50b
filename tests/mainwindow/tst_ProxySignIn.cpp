// The sign-in dialog for a proxy, with the real engine: the pages go through a proxy on 127.0.0.1 (nginx)
// that asks for Basic sign-in, as the system's proxy settings name it (http_proxy). Right, wrong and
// cancelled.
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "SignInAnswerer.h"
#include "SignInServers.h"
#include "WebBrowser.h"

using namespace velquist;

class ProxySignInTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signIn_data();
    void signIn();

private:
    // The text of the first page the control shows.
    QString shownPage();

    SigningInProxy proxy_;
    std::unique_ptr<LoopbackSite> portal_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void ProxySignInTest::initTestCase() {
    probe::recordBrowserLog();
    const QString failed = proxy_.start(QStringLiteral("member"), QStringLiteral("Proxy-Pa55"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The system's proxy settings as the engine reads them on Linux, before its first page; loopback
    // addresses go through it too (the engine leaves them out unless told).
    for (const char* name :
         {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(name);
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy_.port()).toLatin1());
    qputenv("no_proxy", "<-loopback>");
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    portal_->set(QStringLiteral("/page"), "200 OK",
                 "<!DOCTYPE html><html><body><p>through the proxy</p></body></html>");
    PortalOrigins::setForTesting({portal_->base()});
}

QString ProxySignInTest::shownPage() {
    QWebEngineView* view = probe::engineView(*web_);
    if (view == nullptr) return {};
    // The engine shows no page while a sign-in is asked: the first one is the answer.
    QDeadlineTimer deadline(30000);
    QString text;
    while (text.isEmpty() && !deadline.hasExpired()) {
        text = probe::evaluate(view->page(), QStringLiteral("document.body ? document.body.innerText : ''"),
                               1000)
                   .toString();
        if (text.isEmpty()) QTest::qWait(50);
    }
    return text;
}

void ProxySignInTest::signIn_data() {
    QTest::addColumn<QStringList>("answers");  // the member's, in order: "user:password" or "cancel"
    QTest::addColumn<bool>("shown");           // the page is shown in the end (else the proxy's 407 answer)
    QTest::newRow("right") << QStringList{"member:Proxy-Pa55"} << true;
    QTest::newRow("wrong, then right") << QStringList{"member:Wrong-Pa55", "member:Proxy-Pa55"} << true;
    QTest::newRow("wrong, then cancel") << QStringList{"member:Wrong-Pa55", "cancel"} << false;
    QTest::newRow("cancel") << QStringList{"cancel"} << false;
}

void ProxySignInTest::signIn() {
    QFETCH(QStringList, answers);
    QFETCH(bool, shown);
    // A profile of its own for each row: the engine remembers a proxy's sign-in for as long as its profile.
    web_.reset();
    held_.reset();
    held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(500, 400);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    const qsizetype logged = probe::browserLog().size();
    const qsizetype served = portal_->requests().count(QStringLiteral("/page"));
    SignInAnswerer answerer(answers);
    web_->navigate(portal_->base() + QStringLiteral("/page"));
    const QString expected =
        shown ? QStringLiteral("through the proxy") : QStringLiteral("proxy sign-in required");
    const QString page = shownPage();
    QVERIFY2(page.contains(expected), qPrintable(page + proxy_.log()));
    QCOMPARE(answerer.shown().size(), answers.size());
    for (int i = 0; i < answers.size(); ++i) {
        const SignInAnswerer::Shown dialog = answerer.shown().at(i);
        QCOMPARE(dialog.server, QStringLiteral("代理服务器 127.0.0.1 要求登录"));
        QVERIFY(dialog.passwordHidden);
        QVERIFY(dialog.modalToOwner);
        QCOMPARE(dialog.realm, QStringLiteral("说明：Members proxy"));
        QCOMPARE(dialog.warning.contains(QStringLiteral("用户名或密码不正确")), i > 0);
        QVERIFY2(dialog.warning.contains(QStringLiteral("与代理服务器的连接未加密")),
                 qPrintable(dialog.warning));
    }
    // The page came through the proxy, and only once the proxy let it.
    QCOMPARE(portal_->requests().count(QStringLiteral("/page")) > served, shown);
    QVERIFY(!probe::browserLog().mid(logged).join(QLatin1Char('\n')).contains(QStringLiteral("Pa55")));
}

VQ_GUI_TEST_MAIN(ProxySignInTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_ProxySignIn.moc"
