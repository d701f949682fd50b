// A hidden window's page with the real engine, against a portal on 127.0.0.1 and a discard delay
// shortened through VELQUIST_DISCARD_DELAY_MS: let go (its renderer ends) and back with its address when
// shown; kept while it holds what the member typed, asks before it is left, loads, plays sound, may notify
// or the pop-up shows; and the pop-up's own renderer gone with the pop-up.
#include <QDir>
#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtMath>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "FixtureSkin.h"
#include "GuiTestEnvironment.h"
#include "HiddenPagePolicy.h"
#include "LoopbackSite.h"
#include "MainWindow.h"
#include "NotificationPopup.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "ProgramPaths.h"
#include "WebBrowser.h"

using namespace velquist;
using State = QWebEnginePage::LifecycleState;

namespace {

constexpr int kDelayMs = 1500;
// Generous: the machine may be loaded; conditions are waited for, never times.
constexpr int kWaitMs = 60000;

// Five seconds of a 440 Hz tone as 8 kHz 8-bit mono WAV, looped by the page: sound the engine hears.
QByteArray Tone() {
    const quint32 samples = 5 * 8000;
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
    for (quint32 i = 0; i < samples; ++i) wav.append(char(128 + 100 * qSin(i * 2 * M_PI * 440 / 8000)));
    return wav;
}

QByteArray Page(const QString& body, const QString& bodyAttributes = {}) {
    return ("<!DOCTYPE html><html><body style=\"margin:0\" " + bodyAttributes + ">" + body + "</body></html>")
        .toUtf8();
}

bool RendererRuns(qint64 pid) { return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

int LogLinesWith(const QString& text) {
    int n = 0;
    for (const QString& line : probe::browserLog()) n += line.contains(text) ? 1 : 0;
    return n;
}

const QString kKept = QStringLiteral("past the delay the hidden page is kept");

}  // namespace

class HiddenPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void hiddenPastTheDelayTheRendererEndsAndShownThePageIsBack();
    void pagesKeptOrLetGo_data();
    void pagesKeptOrLetGo();
    void thePopupsRendererEndsWithThePopup();

private:
    // A top-level control on path of the portal, loaded.
    QWebEngineView* showPortal(const QString& path);

    std::unique_ptr<LoopbackSite> portal_;
    QTcpServer silent_;  // accepts and never answers: a resource that never ends loading
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void HiddenPageTest::initTestCase() {
    probe::recordBrowserLog();
    qputenv("VELQUIST_DISCARD_DELAY_MS", QByteArray::number(kDelayMs));
    QCOMPARE(HiddenPagePolicy::discardDelayMs(), qint64(kDelayMs));
    QVERIFY(silent_.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    const QString silent = QStringLiteral("http://127.0.0.1:%1").arg(silent_.serverPort());
    PortalOrigins::setForTesting({portal_->base(), silent});
    const QString big = QStringLiteral("style=\"display:block;width:400px;height:200px\"");
    portal_->set(QStringLiteral("/front"), "200 OK", Page(QStringLiteral("<p id=\"text\">front page</p>")));
    portal_->set(QStringLiteral("/ad"), "200 OK", Page(QStringLiteral("the pop-up's page")));
    portal_->set(QStringLiteral("/form"), "200 OK",
                 Page(QStringLiteral("<form id=\"form\" onsubmit=\"event.preventDefault(); this.dataset.sent "
                                     "= 'yes'\"><input id=\"field\" %1>"
                                     "<input id=\"send\" type=\"submit\"></form>")
                          .arg(big)));
    portal_->set(QStringLiteral("/listener"), "200 OK",
                 Page(QStringLiteral("<script>addEventListener('beforeunload', (e) => { e.preventDefault(); "
                                     "e.returnValue = ''; });</script>listener")));
    portal_->set(QStringLiteral("/handler"), "200 OK",
                 Page(QStringLiteral("handler"), QStringLiteral("onbeforeunload=\"return 'leave?'\"")));
    portal_->set(QStringLiteral("/removed"), "200 OK",
                 Page(QStringLiteral("<script>const f = () => 'x'; addEventListener('beforeunload', f); "
                                     "removeEventListener('beforeunload', f);</script>removed")));
    portal_->set(QStringLiteral("/loading"), "200 OK",
                 Page(QStringLiteral("<img src=\"%1/never.png\">loading").arg(silent)));
    portal_->set(QStringLiteral("/tone.wav"), "200 OK", Tone(), "Content-Type: audio/wav\r\n");
    portal_->set(
        QStringLiteral("/sound"), "200 OK",
        Page(QStringLiteral("<button id=\"play\" %1 onclick=\"document.getElementById('tone').play()\">"
                            "play</button><audio id=\"tone\" loop src=\"/tone.wav\"></audio>")
                 .arg(big)));
}

void HiddenPageTest::cleanup() {
    web_.reset();
    HiddenPagePolicy::setNotificationsAllowedCheck({});
    HiddenPagePolicy::setPopupShown(false);
}

QWebEngineView* HiddenPageTest::showPortal(const QString& path) {
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(500, 400);
    web_->show();
    if (!QTest::qWaitForWindowExposed(web_.get())) return nullptr;
    web_->navigate(portal_->base() + path);
    QWebEngineView* view = probe::engineView(*web_);
    if (view == nullptr) return nullptr;
    QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
    if (path != QLatin1String("/loading")) {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        if (!loaded.wait(20000) || !loaded.first().first().toBool()) return nullptr;
    } else if (started.isEmpty() && !started.wait(20000)) {
        return nullptr;
    }
    return view;
}

void HiddenPageTest::hiddenPastTheDelayTheRendererEndsAndShownThePageIsBack() {
    QTemporaryDir program;
    velquist::test::FixtureSkin skin(program.path());
    SetProgramFolder(program.path().toStdString());
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    MainWindow::setTrayAvailableForTesting(true);
    MainWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString address = portal_->base() + QStringLiteral("/front");
    window.web().navigate(address);
    QWebEngineView* view = probe::engineView(window.web());
    QVERIFY(view != nullptr);
    QWebEnginePage* page = view->page();
    QTRY_COMPARE_WITH_TIMEOUT(probe::evaluate(page,
                                              QStringLiteral("document.getElementById('text') && "
                                                             "document.getElementById('text').textContent"),
                                              1000)
                                  .toString(),
                              QStringLiteral("front page"), kWaitMs);
    const qint64 renderer = page->renderProcessPid();
    QVERIFY(RendererRuns(renderer));
    const int asked = portal_->requests().count(QStringLiteral("/front"));
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);

    window.hideToTray();
    QVERIFY(!window.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!RendererRuns(renderer), kWaitMs);
    QCOMPARE(page->renderProcessPid(), qint64(0));
    // Nothing reloads the page while it is hidden, and a discard is not taken for a crash.
    QCOMPARE(portal_->requests().count(QStringLiteral("/front")), asked);
    QCOMPARE(page->lifecycleState(), State::Discarded);
    QVERIFY(ended.isEmpty());

    QSignalSpy reloaded(page, &QWebEnginePage::loadFinished);
    auto* cover = window.web().findChild<QLabel*>(QStringLiteral("pageCover"));
    QVERIFY(cover != nullptr);
    window.showFromTray();
    // Active as the window is shown, the last picture of the page over it until it has loaded its last
    // address again.
    QCOMPARE(page->lifecycleState(), State::Active);
    QVERIFY(cover->isVisible());
    QVERIFY(!cover->pixmap().isNull());
    QCOMPARE(cover->pixmap().size(), view->size());
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.size(), 1, kWaitMs);
    QCOMPARE(reloaded.first().first().toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(probe::evaluate(page,
                                              QStringLiteral("document.getElementById('text') && "
                                                             "document.getElementById('text').textContent"),
                                              1000)
                                  .toString(),
                              QStringLiteral("front page"), kWaitMs);
    QCOMPARE(page->url().toString(), address);
    QVERIFY(RendererRuns(page->renderProcessPid()));
    QVERIFY(page->renderProcessPid() != renderer);
    // The cover over the reloading page is gone once it has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(!cover->isVisible(), kWaitMs);
    MainWindow::setTrayAvailableForTesting(std::nullopt);
}

void HiddenPageTest::pagesKeptOrLetGo_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("act");     // what happens before the page is hidden
    QTest::addColumn<QString>("expect");  // discarded, or the state it is kept in past the delay
    QTest::newRow("a page left alone is let go") << "/front"
                                                 << ""
                                                 << "discarded";
    QTest::newRow("typed and not sent: kept") << "/form"
                                              << "type"
                                              << "frozen";
    QTest::newRow("typed and sent: let go") << "/form"
                                            << "type,send"
                                            << "discarded";
    QTest::newRow("filled by the page's script: let go") << "/form"
                                                         << "script"
                                                         << "discarded";
    QTest::newRow("beforeunload listener: kept") << "/listener"
                                                 << ""
                                                 << "frozen";
    QTest::newRow("onbeforeunload handler: kept") << "/handler"
                                                  << ""
                                                  << "frozen";
    QTest::newRow("beforeunload listener removed: let go") << "/removed"
                                                           << ""
                                                           << "discarded";
    QTest::newRow("still loading: kept active") << "/loading"
                                                << ""
                                                << "active";
    QTest::newRow("playing sound: kept active") << "/sound"
                                                << "play"
                                                << "active";
    QTest::newRow("allowed to notify: kept active") << "/front"
                                                    << "notify"
                                                    << "active";
    QTest::newRow("while the pop-up shows: kept, let go after") << "/front"
                                                                << "popup"
                                                                << "frozen";
}

void HiddenPageTest::pagesKeptOrLetGo() {
    QFETCH(QString, path);
    QFETCH(QString, act);
    QFETCH(QString, expect);
    const QStringList acts = act.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QWebEngineView* view = showPortal(path);
    QVERIFY(view != nullptr);
    QWebEnginePage* page = view->page();
    const QString typed = QStringLiteral("unsent words");
    if (acts.contains(QLatin1String("type"))) {
        QVERIFY(probe::clickElement(view, QStringLiteral("#field")));
        QTest::keyClicks(view->focusProxy(), typed);
        QTRY_COMPARE_WITH_TIMEOUT(
            probe::evaluate(page, QStringLiteral("document.getElementById('field').value")).toString(), typed,
            kWaitMs);
    }
    if (acts.contains(QLatin1String("send"))) {
        QVERIFY(probe::clickElement(view, QStringLiteral("#send")));
        QTRY_COMPARE_WITH_TIMEOUT(
            probe::evaluate(page, QStringLiteral("document.getElementById('form').dataset.sent")).toString(),
            QStringLiteral("yes"), kWaitMs);
    }
    if (acts.contains(QLatin1String("script")))
        probe::evaluate(page, QStringLiteral("document.getElementById('field').value = 'set by the page'"));
    if (acts.contains(QLatin1String("play"))) {
        QVERIFY(probe::clickElement(view, QStringLiteral("#play")));
        QTRY_VERIFY_WITH_TIMEOUT(page->recentlyAudible(), kWaitMs);
    }
    if (acts.contains(QLatin1String("notify")))
        HiddenPagePolicy::setNotificationsAllowedCheck([] { return true; });
    if (acts.contains(QLatin1String("popup"))) HiddenPagePolicy::setPopupShown(true);
    // A page still loading has its document (and renderer) once the engine has committed it.
    QTRY_VERIFY_WITH_TIMEOUT(RendererRuns(page->renderProcessPid()), kWaitMs);
    const qint64 renderer = page->renderProcessPid();

    const int keptBefore = LogLinesWith(kKept);
    web_->setHiddenFromMember(true);
    web_->hide();
    if (expect == QLatin1String("discarded")) {
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!RendererRuns(renderer), kWaitMs);
        return;
    }
    // Past the delay, the page looked at and kept, twice.
    QTRY_VERIFY_WITH_TIMEOUT(LogLinesWith(kKept) > keptBefore + 1, kWaitMs);
    QCOMPARE(page->lifecycleState(), expect == QLatin1String("active") ? State::Active : State::Frozen);
    QVERIFY(RendererRuns(renderer));
    if (acts.contains(QLatin1String("popup"))) {
        HiddenPagePolicy::setPopupShown(false);
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, kWaitMs);
        return;
    }
    web_->setHiddenFromMember(false);
    web_->show();
    QCOMPARE(page->lifecycleState(), State::Active);
    QCOMPARE(page->renderProcessPid(), renderer);
    if (acts.contains(QLatin1String("type")))
        QCOMPARE(probe::evaluate(page, QStringLiteral("document.getElementById('field').value")).toString(),
                 typed);
}

void HiddenPageTest::thePopupsRendererEndsWithThePopup() {
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    QPointer<NotificationPopup> popup = new NotificationPopup(nullptr);
    popup->slideTimer.stop();
    popup->web->navigate(portal_->base() + QStringLiteral("/ad"));
    popup->setGeometry(100, 100, 330, 240);
    popup->show();
    QWebEngineView* view = probe::engineView(*popup->web);
    QVERIFY(view != nullptr);
    QWebEnginePage* page = view->page();
    QTRY_COMPARE_WITH_TIMEOUT(
        probe::evaluate(page, QStringLiteral("document.body && document.body.textContent"), 1000).toString(),
        QStringLiteral("the pop-up's page"), kWaitMs);
    const qint64 renderer = page->renderProcessPid();
    QVERIFY(RendererRuns(renderer));
    popup->close();
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!RendererRuns(renderer), kWaitMs);
}

VQ_GUI_TEST_MAIN(HiddenPageTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_HiddenPage.moc"
