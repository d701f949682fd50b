// The sign-in dialog with the real engine against sites that ask for a sign-in on 127.0.0.1: nginx with
// Basic sign-in (auth_basic) and a Digest site of the test's own. Right, wrong and cancelled answers, what
// the dialog shows, and that the credentials outlive neither the run nor reach the log or the profile.
#include <QDirIterator>
#include <QStandardPaths>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "SignInAnswerer.h"
#include "SignInServers.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

const QString kRefused = QStringLiteral("用户名或密码不正确");

}  // namespace

class SignInTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signIn_data();
    void signIn();
    void credentialsLastForTheRunOnly();
    void theWindowMayGoWhileTheDialogIsOpen();

private:
    // Shows address in a control of its own (made with the profile when none is there).
    void show(const QString& address);
    // The text of the page shown once it is the one at address, "" before.
    QString pageText(const QString& address);
    // The text of the first page shown at address (the engine shows none while a sign-in is asked).
    QString shownPage(const QString& address);
    // Every file of the profile's folders that holds one of needles.
    QStringList profileFilesHolding(const QList<QByteArray>& needles);

    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void SignInTest::initTestCase() { probe::recordBrowserLog(); }

void SignInTest::show(const QString& address) {
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    if (web_ == nullptr) {
        web_ = std::make_unique<WebBrowser>();
        web_->resize(500, 400);
        web_->show();
        QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    }
    web_->navigate(address);
}

QString SignInTest::pageText(const QString& address) {
    QWebEngineView* view = probe::engineView(*web_);
    if (view == nullptr) return {};
    // Asked of the document itself: until the new one is there, the last one answers.
    const QString script =
        QStringLiteral("location.href === '%1' && document.body ? document.body.innerText : ''")
            .arg(QUrl(address).toString(QUrl::FullyEncoded));
    return probe::evaluate(view->page(), script, 1000).toString();
}

QString SignInTest::shownPage(const QString& address) {
    QDeadlineTimer deadline(30000);
    QString text;
    while ((text = pageText(address)).isEmpty() && !deadline.hasExpired()) QTest::qWait(50);
    return text;
}

QStringList SignInTest::profileFilesHolding(const QList<QByteArray>& needles) {
    QStringList holding;
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
        QDirIterator files(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) continue;
            const QByteArray data = file.readAll();
            for (const QByteArray& needle : needles) {
                if (data.contains(needle)) holding << file.fileName();
            }
        }
    }
    return holding;
}

void SignInTest::signIn_data() {
    QTest::addColumn<QString>("scheme");       // Basic (nginx) or Digest
    QTest::addColumn<QStringList>("answers");  // the member's, in order: "user:password" or "cancel"
    QTest::addColumn<QString>("shows");        // what the page says in the end
    QTest::addColumn<int>("asked");            // how many dialogs were shown
    const QString basicPage = QStringLiteral("members only page");
    const QString basic401 = QStringLiteral("401 Authorization Required");
    QTest::newRow("basic: right") << "Basic" << QStringList{"alice:Right-Pa55"} << basicPage << 1;
    QTest::newRow("basic: wrong, then right")
        << "Basic" << QStringList{"alice:Wrong-Pa55", "alice:Right-Pa55"} << basicPage << 2;
    QTest::newRow("basic: wrong name")
        << "Basic" << QStringList{"mallory:Right-Pa55", "cancel"} << basic401 << 2;
    QTest::newRow("basic: wrong, then cancel")
        << "Basic" << QStringList{"alice:Wrong-Pa55", "cancel"} << basic401 << 2;
    QTest::newRow("basic: cancel") << "Basic" << QStringList{"cancel"} << basic401 << 1;
    QTest::newRow("digest: right") << "Digest" << QStringList{"alice:Right-Pa55"}
                                   << QStringLiteral("digest signed in") << 1;
    QTest::newRow("digest: wrong, then right")
        << "Digest" << QStringList{"alice:Wrong-Pa55", "alice:Right-Pa55"}
        << QStringLiteral("digest signed in") << 2;
    QTest::newRow("digest: cancel") << "Digest" << QStringList{"cancel"} << QStringLiteral("digest refused")
                                    << 1;
}

void SignInTest::signIn() {
    QFETCH(QString, scheme);
    QFETCH(QStringList, answers);
    QFETCH(QString, shows);
    QFETCH(int, asked);
    // Each row has a site of its own: the engine remembers a sign-in per site for the run.
    BasicAuthSite basic;
    std::unique_ptr<DigestSite> digest;
    QString address, realm;
    if (scheme == QLatin1String("Basic")) {
        const QString failed = basic.start(QStringLiteral("alice"), QStringLiteral("Right-Pa55"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        PortalOrigins::setForTesting({basic.base()});
        address = basic.base() + QStringLiteral("/private/");
        realm = QStringLiteral("Members of the portal");
    } else {
        digest = std::make_unique<DigestSite>(QStringLiteral("alice"), QStringLiteral("Right-Pa55"));
        PortalOrigins::setForTesting({digest->base()});
        address = digest->base() + QStringLiteral("/area");
        realm = QStringLiteral("Digest area");
    }
    const qsizetype logged = probe::browserLog().size();
    SignInAnswerer answerer(answers);
    show(address);
    const QString page = shownPage(address);
    QVERIFY2(page.contains(shows), qPrintable(page));
    QCOMPARE(answerer.shown().size(), asked);

    for (int i = 0; i < asked; ++i) {
        const SignInAnswerer::Shown shown = answerer.shown().at(i);
        QCOMPARE(shown.server, QStringLiteral("网站 %1 要求登录").arg(QUrl(address).authority()));
        QCOMPARE(shown.realm, QStringLiteral("说明：") + realm);
        QVERIFY(shown.passwordHidden);
        QVERIFY(shown.modalToOwner);
        QCOMPARE(shown.owner, web_.get());
        // Asked again after an answer: the answer was refused, and its name stands.
        const QString previous = i > 0 ? answers.at(i - 1) : QString();
        QCOMPARE(shown.warning.contains(kRefused),
                 !previous.isEmpty() && previous != QLatin1String("cancel"));
        QCOMPARE(shown.userName, previous.section(QLatin1Char(':'), 0, 0));
        QVERIFY2(shown.warning.contains(QStringLiteral("与此网站的连接未加密")), qPrintable(shown.warning));
    }
    if (digest != nullptr) {
        // (The engine also signs its own requests of the site in, such as the page's icon.)
        QCOMPARE(!digest->accepted().isEmpty(), answers.contains(QStringLiteral("alice:Right-Pa55")));
    }
    // The log names the sites asked; never a password.
    const QString log = probe::browserLog().mid(logged).join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QUrl(address).authority()), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("Pa55")));
}

void SignInTest::credentialsLastForTheRunOnly() {
    BasicAuthSite site;
    const QString failed = site.start(QStringLiteral("carol"), QStringLiteral("Kept-Only-1"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    PortalOrigins::setForTesting({site.base()});
    {
        SignInAnswerer answerer({QStringLiteral("carol:Kept-Only-1")});
        const QString first = site.base() + QStringLiteral("/private/");
        show(first);
        QVERIFY(shownPage(first).contains(QStringLiteral("members only page")));
        // Another page of the site in the same run: the engine signs in by itself.
        const QString again = site.base() + QStringLiteral("/private/index.html?again");
        show(again);
        QVERIFY(shownPage(again).contains(QStringLiteral("members only page")));
        QCOMPARE(answerer.shown().size(), 1);
    }

    // A restart: the page and the profile end; the profile is made again from its folders on disk.
    web_.reset();
    held_.reset();
    SignInAnswerer answerer({QStringLiteral("cancel")});
    const QString address = site.base() + QStringLiteral("/private/");
    show(address);
    QVERIFY(shownPage(address).contains(QStringLiteral("401 Authorization Required")));
    QCOMPARE(answerer.shown().size(), 1);
    // Neither the password nor the header it went in (Basic: base64 of name:password) is on the disk.
    const QStringList holding = profileFilesHolding(
        {QByteArrayLiteral("Kept-Only-1"), QByteArrayLiteral("carol:Kept-Only-1").toBase64()});
    QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char('|'))));
}

void SignInTest::theWindowMayGoWhileTheDialogIsOpen() {
    BasicAuthSite site;
    const QString failed = site.start(QStringLiteral("dave"), QStringLiteral("Gone-Pa55"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    PortalOrigins::setForTesting({site.base()});
    const QString address = site.base() + QStringLiteral("/private/");
    {
        // The control and its page go from within the dialog's own loop, as when the program ends.
        SignInAnswerer answerer({QStringLiteral("close")});
        connect(&answerer, &SignInAnswerer::closeAsked, this, [this] { web_.reset(); });
        show(address);
        QTRY_VERIFY_WITH_TIMEOUT(web_ == nullptr, 30000);
        QCOMPARE(answerer.shown().size(), 1);
    }
    // A new control asks again, and nothing was answered for the one that went.
    SignInAnswerer answerer({QStringLiteral("dave:Gone-Pa55")});
    show(address);
    QVERIFY(shownPage(address).contains(QStringLiteral("members only page")));
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(answerer.shown().first().warning.contains(kRefused), false);
}

VQ_GUI_TEST_MAIN(SignInTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_SignIn.moc"
