// The frame with the real engine against sites on loopback addresses of their own: the portal
// (127.0.0.1), a sign-in page its owner lists (127.0.0.3) and a foreign site (127.0.0.2).
// Where each kind of navigation ends, every permission refused at once (the portal's notifications, which
// the member is asked about, are tests/shell/shell_portal_notices_test's), downloads, and cookies.
#include <QDir>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "MessageBox.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

// A second of silence as 8 kHz 8-bit mono WAV: something a page could play.
QByteArray Tone() {
    const quint32 samples = 8000;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1)
        << quint16(8);
    out.writeRawData("data", 4);
    out << samples;
    wav.append(QByteArray(int(samples), char(0x80)));
    return wav;
}

QByteArray Page(const QString& body) {
    return ("<!DOCTYPE html><html><body style=\"margin:0\">" + body + "</body></html>").toUtf8();
}

}  // namespace

class PortalFrameTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void navigations_data();
    void navigations();
    void everyPermissionIsRefusedAtOnce_data();
    void everyPermissionIsRefusedAtOnce();
    void downloadsNeedThePortalAndAClick();
    void foreignCookiesAreGoneAfterARestart();

private:
    // A control showing path of the portal, loaded.
    void showPortal(const QString& path);
    // The cookies the page at address sees, once the control has gone there and loaded it.
    QString cookiesAt(const QString& address);

    std::unique_ptr<LoopbackSite> portal_, listed_, foreign_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
    QStringList outside_;
};

void PortalFrameTest::initTestCase() {
    probe::recordBrowserLog();
    // Stand-in camera and microphone, read as the engine starts (at the first page): a machine without
    // them would answer "no device" without asking.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    listed_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.3")));
    foreign_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY2(!foreign_->base().endsWith(QStringLiteral(":0")), "127.0.0.2 is not available");
    QVERIFY2(!listed_->base().endsWith(QStringLiteral(":0")), "127.0.0.3 is not available");
    PortalOrigins::setForTesting({portal_->base(), listed_->base()});
    const QString p = portal_->base(), l = listed_->base(), f = foreign_->base();
    const QString block = QStringLiteral("style=\"display:block;height:60px\"");
    portal_->set(
        QStringLiteral("/start"), "200 OK",
        Page(QStringLiteral("<a id=\"portal\" %4 href=\"%1/next\">p</a><a id=\"listed\" %4 href=\"%2/next\">"
                            "l</a><a id=\"foreign\" %4 href=\"%3/next\">f</a><a id=\"redirect\" %4 "
                            "href=\"/redirect\">r</a>")
                 .arg(p, l, f, block)));
    for (LoopbackSite* site : {portal_.get(), listed_.get(), foreign_.get()}) {
        site->set(QStringLiteral("/next"), "200 OK", Page(QStringLiteral("next")));
        site->set(QStringLiteral("/frame"), "200 OK", Page(QStringLiteral("frame")));
    }
    portal_->set(QStringLiteral("/redirect"), "302 Found", "", ("Location: " + f + "/next\r\n").toUtf8());
    portal_->set(QStringLiteral("/meta"), "200 OK",
                 ("<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + f + "/next\"></head></html>")
                     .toUtf8());
    portal_->set(QStringLiteral("/framed"), "200 OK",
                 Page(QStringLiteral("<iframe src=\"%1/frame\"></iframe><iframe src=\"%2/frame\"></iframe>")
                          .arg(f, p)));
    portal_->set(QStringLiteral("/blank"), "200 OK", Page(QStringLiteral("portal")));
    portal_->set(QStringLiteral("/tone.wav"), "200 OK", Tone(), "Content-Type: audio/wav\r\n");
    portal_->set(QStringLiteral("/invoice.desktop"), "200 OK", "[Desktop Entry]\nExec=true\n",
                 "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                 "filename=\"invoice.desktop\"\r\n");
    foreign_->set(QStringLiteral("/invoice.pdf"), "200 OK", "%PDF-1.4\n",
                  "Content-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n");
    portal_->set(QStringLiteral("/downloads"), "200 OK",
                 Page(QStringLiteral("<a id=\"mine\" %2 href=\"/invoice.desktop\" download>d</a>"
                                     "<a id=\"theirs\" %2 href=\"%1/invoice.pdf\" download>f</a>")
                          .arg(f, block)));
    WebBrowser::setOpenOutsideHandlerForTesting([this](const QString& a) { outside_ << a; });
}

void PortalFrameTest::showPortal(const QString& path) {
    web_.reset();
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(500, 400);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    outside_.clear();
    web_->navigate(portal_->base() + path);
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
}

void PortalFrameTest::navigations_data() {
    QTest::addColumn<QString>("how");      // click:<id>, script:<site>, open:<path>
    QTest::addColumn<QString>("site");     // where the request would go: portal, listed, foreign
    QTest::addColumn<QString>("path");     // the request's path there
    QTest::addColumn<QString>("outcome");  // loads, outside, refused
    QTest::newRow("portal link clicked") << "click:#portal"
                                         << "portal"
                                         << "/next"
                                         << "loads";
    QTest::newRow("listed link clicked") << "click:#listed"
                                         << "listed"
                                         << "/next"
                                         << "loads";
    QTest::newRow("foreign link clicked") << "click:#foreign"
                                          << "foreign"
                                          << "/next"
                                          << "outside";
    QTest::newRow("portal by script") << "script:portal"
                                      << "portal"
                                      << "/next"
                                      << "loads";
    QTest::newRow("listed by script") << "script:listed"
                                      << "listed"
                                      << "/next"
                                      << "loads";
    QTest::newRow("foreign by script") << "script:foreign"
                                       << "foreign"
                                       << "/next"
                                       << "refused";
    QTest::newRow("redirect to foreign") << "click:#redirect"
                                         << "foreign"
                                         << "/next"
                                         << "refused";
    QTest::newRow("meta refresh to foreign") << "open:/meta"
                                             << "foreign"
                                             << "/next"
                                             << "refused";
    QTest::newRow("foreign frame") << "open:/framed"
                                   << "foreign"
                                   << "/frame"
                                   << "refused";
    QTest::newRow("portal frame") << "open:/framed"
                                  << "portal"
                                  << "/frame"
                                  << "loads";
}

void PortalFrameTest::navigations() {
    QFETCH(QString, how);
    QFETCH(QString, site);
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    LoopbackSite* target = site == QLatin1String("portal")   ? portal_.get()
                           : site == QLatin1String("listed") ? listed_.get()
                                                             : foreign_.get();
    const QString address = target->base() + path;
    const qsizetype asked = target->requests().count(path);
    const qsizetype logged = probe::browserLog().size();
    const QString verb = how.section(QLatin1Char(':'), 0, 0), what = how.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("open")) {
        web_.reset();
        showPortal(QStringLiteral("/blank"));
        probe::engineView(*web_)->load(QUrl(portal_->base() + what));
    } else {
        showPortal(QStringLiteral("/start"));
        QWebEngineView* view = probe::engineView(*web_);
        if (verb == QLatin1String("click"))
            QVERIFY(probe::clickElement(view, what));
        else
            probe::evaluate(view->page(), QStringLiteral("location.href = '%1'; 1").arg(address));
    }
    QWebEngineView* view = probe::engineView(*web_);
    auto loggedAbout = [&] {
        const QStringList lines = probe::browserLog().mid(logged);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(address); });
    };
    if (outcome == QLatin1String("loads")) {
        QTRY_VERIFY_WITH_TIMEOUT(target->requests().count(path) > asked, 20000);
        if (path == QLatin1String("/next")) QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl(address), 20000);
    } else if (outcome == QLatin1String("outside")) {
        QTRY_COMPARE_WITH_TIMEOUT(outside_, QStringList{address}, 20000);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(loggedAbout(), qPrintable(probe::browserLog().mid(logged).join('|')),
                                  20000);
    }
    if (outcome == QLatin1String("refused")) QCOMPARE(outside_, QStringList());
    if (outcome != QLatin1String("loads")) {
        QCOMPARE(target->requests().count(path), asked);
        QVERIFY2(view->url().toString().startsWith(portal_->base()), qPrintable(view->url().toString()));
    }
}

void PortalFrameTest::everyPermissionIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("promise");
    QTest::addColumn<QString>("answer");
    QTest::newRow("geolocation") << "new Promise((ok, no) => navigator.geolocation.getCurrentPosition(() => "
                                    "ok('granted'), e => ok('code ' + e.code)))"
                                 << "code 1";
    QTest::newRow("microphone") << "navigator.mediaDevices.getUserMedia({audio: true})"
                                << "NotAllowedError";
    QTest::newRow("camera") << "navigator.mediaDevices.getUserMedia({video: true})"
                            << "NotAllowedError";
    QTest::newRow("persistent storage") << "navigator.storage.persist()"
                                        << "false";
    QTest::newRow("sound without a click")
        << "(() => { const a = document.createElement('audio'); a.src = '/tone.wav'; return a.play(); })()"
        << "NotAllowedError";
}

void PortalFrameTest::everyPermissionIsRefusedAtOnce() {
    QFETCH(QString, promise);
    QFETCH(QString, answer);
    showPortal(QStringLiteral("/blank"));
    QCOMPARE(probe::settle(probe::engineView(*web_)->page(), promise), answer);
}

void PortalFrameTest::downloadsNeedThePortalAndAClick() {
    QTemporaryDir target;
    QStringList asked;
    BrowserProfile::setSaveDialogForTesting([&](const QString& suggested) {
        asked << QFileInfo(suggested).fileName();
        return QDir(target.path()).filePath(QFileInfo(suggested).fileName());
    });
    showPortal(QStringLiteral("/downloads"));
    QWebEngineView* view = probe::engineView(*web_);
    QList<QWebEngineDownloadRequest*> requested;
    connect(view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [&](QWebEngineDownloadRequest* d) { requested << d; });
    auto next = [&]() -> QWebEngineDownloadRequest* {
        QDeadlineTimer deadline(20000);
        while (requested.isEmpty() && !deadline.hasExpired()) QTest::qWait(50);
        return requested.isEmpty() ? nullptr : requested.takeFirst();
    };
    MessageBox::ClearShown();

    // A script's click is no member's click (were it taken for one, the question is answered, not left open).
    MessageBox::SetNextAnswer(QMessageBox::No);
    probe::evaluate(view->page(), QStringLiteral("document.getElementById('mine').click(); 1"));
    auto* scripted = next();
    QVERIFY(scripted != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(scripted->state(), QWebEngineDownloadRequest::DownloadCancelled, 20000);
    QVERIFY(asked.isEmpty());
    QVERIFY(!MessageBox::LastShown().has_value());

    // The member's click on a foreign file goes to the system's browser; the client downloads nothing.
    QVERIFY(probe::clickElement(view, QStringLiteral("#theirs")));
    QTRY_COMPARE_WITH_TIMEOUT(outside_, QStringList{foreign_->base() + QStringLiteral("/invoice.pdf")},
                              20000);
    QVERIFY(asked.isEmpty());
    QVERIFY(!foreign_->requests().contains(QStringLiteral("/invoice.pdf")));

    // The member's click on the portal's: the question names the type before anything is written.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    QVERIFY(probe::clickElement(view, QStringLiteral("#mine")));
    auto* clicked = next();
    QVERIFY(clicked != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(clicked->state(), QWebEngineDownloadRequest::DownloadCompleted, 20000);
    QVERIFY(MessageBox::LastShown().has_value());
    QVERIFY2(MessageBox::LastShown()->text.contains(QStringLiteral("“invoice.desktop”是.desktop文件")),
             qPrintable(MessageBox::LastShown()->text));
    QCOMPARE(asked, QStringList{QStringLiteral("invoice.desktop")});
    QVERIFY(QFile::exists(QDir(target.path()).filePath(QStringLiteral("invoice.desktop"))));

    // Refused at the question: not written.
    MessageBox::SetNextAnswer(QMessageBox::No);
    QVERIFY(probe::clickElement(view, QStringLiteral("#mine")));
    auto* declined = next();
    QVERIFY(declined != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(declined->state(), QWebEngineDownloadRequest::DownloadCancelled, 20000);
    QCOMPARE(asked.size(), 1);
    BrowserProfile::setSaveDialogForTesting({});
}

QString PortalFrameTest::cookiesAt(const QString& address) {
    web_->navigate(address);
    QWebEngineView* view = probe::engineView(*web_);
    // Asked of the document itself: the view's address changes before the new document is there.
    const QString script =
        QStringLiteral(
            "location.href === '%1' && document.readyState === 'complete' ? document.cookie : null")
            .arg(QUrl(address).toString(QUrl::FullyEncoded));
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QVariant cookies = probe::evaluate(view->page(), script, 1000);
        if (cookies.isValid() && !cookies.isNull()) return cookies.toString();
        QTest::qWait(20);
    }
    return QStringLiteral("(not shown)");
}

void PortalFrameTest::foreignCookiesAreGoneAfterARestart() {
    // Cookies as pages get them: the portal's login and the listed sign-in page's from their own answers,
    // a tracker's from an image of a foreign site on the portal's page (a third party; SameSite=None, as a
    // tracker's must be to be stored at all by the engine's own defaults).
    portal_->set(QStringLiteral("/login"), "200 OK",
                 Page(QStringLiteral("<img src=\"%1/pixel\">").arg(foreign_->base())),
                 "Set-Cookie: portal_login=1; Path=/\r\n");
    listed_->set(QStringLiteral("/signin"), "200 OK", Page(QStringLiteral("signin")),
                 "Set-Cookie: provider=1; Path=/\r\n");
    foreign_->set(QStringLiteral("/pixel"), "200 OK", "",
                  "Set-Cookie: tracker=1; Path=/; SameSite=None; Secure\r\n");
    web_.reset();
    held_.reset();
    held_ = std::make_unique<BrowserProfile>();
    QStringList stored;
    connect(BrowserProfile::shared()->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            [&](const QNetworkCookie& c) { stored << QString::fromLatin1(c.name()); });
    const qsizetype pixels = foreign_->requests().count(QStringLiteral("/pixel"));
    showPortal(QStringLiteral("/login"));
    QVERIFY(foreign_->requests().count(QStringLiteral("/pixel")) > pixels);
    QCOMPARE(cookiesAt(portal_->base() + QStringLiteral("/blank")), QStringLiteral("portal_login=1"));
    QCOMPARE(cookiesAt(listed_->base() + QStringLiteral("/signin")), QStringLiteral("provider=1"));
    QVERIFY2(!stored.contains(QStringLiteral("tracker")), qPrintable(stored.join('|')));

    // A restart: the page and the profile end; the profile is made again from its folder on disk. The
    // engine writes a profile out after it is gone; a start that came too early is made again.
    QStringList kept;
    QString portalCookies;
    QDeadlineTimer deadline(30000);
    do {
        web_.reset();
        held_.reset();
        held_ = std::make_unique<BrowserProfile>();
        kept.clear();
        connect(BrowserProfile::shared()->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
                [&](const QNetworkCookie& c) { kept << QString::fromLatin1(c.name()); });
        showPortal(QStringLiteral("/blank"));
        portalCookies = cookiesAt(portal_->base() + QStringLiteral("/blank"));
    } while (portalCookies != QLatin1String("portal_login=1") && !deadline.hasExpired());
    QCOMPARE(portalCookies, QStringLiteral("portal_login=1"));
    QCOMPARE(cookiesAt(listed_->base() + QStringLiteral("/next")), QString());
    QVERIFY2(!kept.contains(QStringLiteral("provider")) && !kept.contains(QStringLiteral("tracker")),
             qPrintable(kept.join('|')));
}

VQ_GUI_TEST_MAIN(PortalFrameTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_PortalFrame.moc"
