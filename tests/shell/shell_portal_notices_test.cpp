// The portal's notifications with the real engine against sites on loopback addresses of their own: the
// portal (127.0.0.1, the base) and a sign-in page its owner lists (127.0.0.3). Who is asked and when, what
// config.ini keeps, a notification at the tray and its click back in the page, the title's unread count.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "ClientSettings.h"
#include "LoopbackSite.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "PageProbe.h"
#include "PortalNotices.h"
#include "PortalOrigins.h"
#include "ProgramPaths.h"
#include "ShellController.h"
#include "ShellTestEnv.h"
#include "TrayIcon.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

const QString kQuestion = QStringLiteral("允许 Orrinda 显示门户的通知？");

QByteArray Page(const QString& title, const QString& script) {
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
            "</title></head><body>page<script>" + script + "</script></body></html>")
        .toUtf8();
}

QByteArray Png() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x80, 0xe0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString StoredChoice() {
    switch (ClientSettings::portalNotifications()) {
        case ClientSettings::NotificationChoice::Allowed:
            return QStringLiteral("allowed");
        case ClientSettings::NotificationChoice::Refused:
            return QStringLiteral("refused");
        case ClientSettings::NotificationChoice::Unasked:
            break;
    }
    return QStringLiteral("unasked");
}

void prepare() {
    test::prepareShellApplication();
    test::nameApplicationAsClient();
    WebBrowser::setEngineEnabledForTesting(true);
}

}  // namespace

class PortalNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void permissionIsAskedOnceAndKept_data();
    void permissionIsAskedOnceAndKept();
    void notificationReachesTheTrayAndItsClickThePage();
    void withoutATrayNothingIsShown();
    void titleCountReachesTheTray();
    void demoPortalsMessagesPage();

private:
    // A control showing address, loaded.
    void show(const QString& address);
    // What Notification.requestPermission() answers on the page shown, and whether the member was asked.
    QString requestPermission(bool* asked);
    // A shell with its main window, the window showing the portal's /notify page.
    void showMainWindow(ShellController& shell, std::unique_ptr<MainWindow>& window);

    std::unique_ptr<LoopbackSite> portal_, listed_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void PortalNoticesTest::initTestCase() {
    probe::recordBrowserLog();
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    listed_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.3")));
    QVERIFY2(!listed_->base().endsWith(QStringLiteral(":0")), "127.0.0.3 is not available");
    PortalOrigins::setForTesting({portal_->base(), listed_->base()});
    for (LoopbackSite* site : {portal_.get(), listed_.get()})
        site->set(QStringLiteral("/blank"), "200 OK", Page(QStringLiteral("blank"), QString()));
    portal_->set(QStringLiteral("/icon.png"), "200 OK", Png(), "Content-Type: image/png\r\n");
    // Sends one notification once allowed; what happens to it is written on the page.
    portal_->set(
        QStringLiteral("/notify"), "200 OK",
        Page(QStringLiteral("(3) 站内消息"),
             QStringLiteral("window.events = [];"
                            "Notification.requestPermission().then(p => {"
                            "  if (p !== 'granted') { events.push('not granted'); return; }"
                            "  const n = new Notification('新消息', {body: '青岚科技 <b>回复</b>了您',"
                            "                                        icon: '/icon.png'});"
                            "  ['show', 'click', 'close', 'error'].forEach("
                            "      e => n.addEventListener(e, () => events.push(e)));"
                            "});")));
}

void PortalNoticesTest::init() {
    test::newProgramFolder(QStringLiteral("notices"));
    MessageBox::ClearShown();
    MainWindow::setTrayAvailableForTesting(true);
}

void PortalNoticesTest::cleanup() {
    web_.reset();
    held_.reset();
}

void PortalNoticesTest::show(const QString& address) {
    web_.reset();
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(400, 300);
    web_->show();
    web_->navigate(address);
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
}

QString PortalNoticesTest::requestPermission(bool* asked) {
    MessageBox::ClearShown();
    const QString answer =
        probe::settle(probe::engineView(*web_)->page(), QStringLiteral("Notification.requestPermission()"));
    const auto shown = MessageBox::LastShown();
    *asked = shown.has_value();
    if (shown) {
        [&] {
            QCOMPARE(shown->text, kQuestion);
            QCOMPARE(shown->title, QStringLiteral("Orrinda"));
            QCOMPARE(shown->buttons, QMessageBox::Yes | QMessageBox::No);
        }();
    }
    return answer;
}

void PortalNoticesTest::permissionIsAskedOnceAndKept_data() {
    QTest::addColumn<QString>("stored");      // config.ini's answer before: unasked, allowed, refused
    QTest::addColumn<QString>("site");        // portal (the base) or listed (another origin the frame shows)
    QTest::addColumn<bool>("memberSaysYes");  // the member's answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("answer");  // what the page hears, the first time and after a restart
    QTest::addColumn<QString>("kept");    // config.ini's answer afterwards
    QTest::newRow("portal, member allows") << "unasked"
                                           << "portal" << true << true << "granted"
                                           << "allowed";
    QTest::newRow("portal, member refuses") << "unasked"
                                            << "portal" << false << true << "denied"
                                            << "refused";
    QTest::newRow("portal, allowed before") << "allowed"
                                            << "portal" << false << false << "granted"
                                            << "allowed";
    QTest::newRow("portal, refused before") << "refused"
                                            << "portal" << true << false << "denied"
                                            << "refused";
    QTest::newRow("listed origin") << "unasked"
                                   << "listed" << true << false << "denied"
                                   << "unasked";
    QTest::newRow("listed origin, portal allowed") << "allowed"
                                                   << "listed" << true << false << "denied"
                                                   << "allowed";
}

void PortalNoticesTest::permissionIsAskedOnceAndKept() {
    QFETCH(QString, stored);
    QFETCH(QString, site);
    QFETCH(bool, memberSaysYes);
    QFETCH(bool, asked);
    QFETCH(QString, answer);
    QFETCH(QString, kept);
    if (stored != QLatin1String("unasked"))
        test::writeFile(QString::fromStdString(ConfigIniPath()),
                        stored == QLatin1String("allowed") ? "[Config]\r\nPortalNotifications=1\r\n"
                                                           : "[Config]\r\nPortalNotifications=0\r\n");
    const QString address = (site == QLatin1String("portal") ? portal_ : listed_)->base() + "/blank";

    show(address);
    MessageBox::SetNextAnswer(memberSaysYes ? QMessageBox::Yes : QMessageBox::No);
    bool wasAsked = false;
    QCOMPARE(requestPermission(&wasAsked), answer);
    QCOMPARE(wasAsked, asked);
    QCOMPARE(StoredChoice(), kept);

    // A restart (a new profile, which remembers nothing) and a second request: answered without asking.
    web_.reset();
    held_.reset();
    MessageBox::SetNextAnswer(memberSaysYes ? QMessageBox::No : QMessageBox::Yes);
    show(address);
    QCOMPARE(requestPermission(&wasAsked), answer);
    QVERIFY(!wasAsked);
    MessageBox::SetNextAnswer(QMessageBox::NoButton);  // none left for the next case
    QCOMPARE(StoredChoice(), kept);
}

void PortalNoticesTest::showMainWindow(ShellController& shell, std::unique_ptr<MainWindow>& window) {
    held_ = std::make_unique<BrowserProfile>();
    window = std::make_unique<MainWindow>(&shell);
    shell.setMainWindow(window.get());
    window->show();
    window->web().navigate(portal_->base() + QStringLiteral("/notify"));
}

void PortalNoticesTest::notificationReachesTheTrayAndItsClickThePage() {
    test::writeFile(QString::fromStdString(ConfigIniPath()), "[Config]\r\nPortalNotifications=1\r\n");
    ShellController shell;
    shell.setProcessEndForTesting([] {});
    QSignalSpy shown(&shell.tray(), &TrayIcon::messageShown);
    QSignalSpy updateClicks(&shell.tray(), &TrayIcon::messageClicked);
    std::unique_ptr<MainWindow> window;
    showMainWindow(shell, window);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
    QCOMPARE(shown.first().at(0).toString(), QStringLiteral("新消息"));
    // Text, not markup: no "<" a notification service could read as a tag.
    QCOMPARE(shown.first().at(1).toString(), QStringLiteral("青岚科技 ＜b>回复＜/b>了您"));
    QVERIFY(!shell.tray().messageIcon().isNull());
    const QImage icon = shell.tray().messageIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.pixelColor(16, 16).rgb(), QColor(0x20, 0x80, 0xe0).rgb());
    QWebEnginePage* page = probe::engineView(window->web())->page();
    QTRY_COMPARE_WITH_TIMEOUT(probe::evaluate(page, QStringLiteral("events.join()")).toString(),
                              QStringLiteral("show"), 20000);
    QVERIFY(MessageBox::LastShown() == std::nullopt);

    // The member hid the window; a click on the notification shows it and reaches the page.
    window->hideToTray();
    QVERIFY(!window->isVisible());
    emit shell.tray().icon().messageClicked();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(probe::evaluate(page, QStringLiteral("events.join()")).toString(),
                              QStringLiteral("show,click,close"), 20000);
    QCOMPARE(shell.portalNotices().current(), nullptr);
    QTest::qWait(0);
    QCOMPARE(updateClicks.size(), 0);

    // The update's notice after it clicks as before.
    shell.tray().showMessage(QStringLiteral("update"), QStringLiteral("text"));
    emit shell.tray().icon().messageClicked();
    QTRY_COMPARE(updateClicks.size(), 1);
    window.reset();
}

void PortalNoticesTest::withoutATrayNothingIsShown() {
    test::writeFile(QString::fromStdString(ConfigIniPath()), "[Config]\r\nPortalNotifications=1\r\n");
    MainWindow::setTrayAvailableForTesting(false);
    ShellController shell;
    shell.setProcessEndForTesting([] {});
    QSignalSpy shown(&shell.tray(), &TrayIcon::messageShown);
    const qsizetype logged = probe::browserLog().size();
    std::unique_ptr<MainWindow> window;
    showMainWindow(shell, window);
    QWebEnginePage* page = probe::engineView(window->web())->page();
    // The page hears that it closed without being shown.
    QTRY_COMPARE_WITH_TIMEOUT(probe::evaluate(page, QStringLiteral("String(window.events)")).toString(),
                              QStringLiteral("close"), 20000);
    QCOMPARE(shown.size(), 0);
    QVERIFY(probe::browserLog().mid(logged).join('|').contains(QStringLiteral("is not shown: no tray icon")));
    window.reset();
}

void PortalNoticesTest::titleCountReachesTheTray() {
    ShellController shell;
    shell.setProcessEndForTesting([] {});
    MessageBox::SetNextAnswer(QMessageBox::No);
    std::unique_ptr<MainWindow> window;
    showMainWindow(shell, window);
    QTRY_COMPARE_WITH_TIMEOUT(shell.tray().unreadCount(), 3, 20000);
    QCOMPARE(shell.tray().tip(), QStringLiteral("Orrinda\n3 条未读"));
    QWebEnginePage* page = probe::engineView(window->web())->page();
    probe::evaluate(page, QStringLiteral("document.title = '站内消息'; 1"));
    QTRY_COMPARE_WITH_TIMEOUT(shell.tray().unreadCount(), 0, 20000);
    QCOMPARE(shell.tray().tip(), QStringLiteral("Orrinda"));
    probe::evaluate(page, QStringLiteral("document.title = '(12) 站内消息'; 1"));
    QTRY_COMPARE_WITH_TIMEOUT(shell.tray().unreadCount(), 12, 20000);
    MessageBox::SetNextAnswer(QMessageBox::NoButton);
    window.reset();
}

// The demo portal's 站内消息 page as the portal serves it (its own layout aside): it asks, sends one, and
// counts its unread messages in its title.
void PortalNoticesTest::demoPortalsMessagesPage() {
    QFile file(QStringLiteral(VQ_DEMO_PAGES "/msg_client.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString body =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("{{member_bar}}"), QString());
    QFile icon(QStringLiteral(VQ_DEMO_PAGES "/notice-icon.png"));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    portal_->set(QStringLiteral("/static/notice-icon.png"), "200 OK", icon.readAll(),
                 "Content-Type: image/png\r\n");
    portal_->set(
        QStringLiteral("/msg_client.php"), "200 OK",
        ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>(3) 站内消息</title></head><body>" +
         body + "</body></html>")
            .toUtf8());

    ShellController shell;
    shell.setProcessEndForTesting([] {});
    QSignalSpy shown(&shell.tray(), &TrayIcon::messageShown);
    held_ = std::make_unique<BrowserProfile>();
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(&shell);
    shell.setMainWindow(window.get());
    window->show();
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    window->web().navigate(portal_->base() + QStringLiteral("/msg_client.php"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
    QVERIFY(MessageBox::LastShown().has_value());
    QCOMPARE(MessageBox::LastShown()->text, kQuestion);
    QCOMPARE(StoredChoice(), QStringLiteral("allowed"));
    QCOMPARE(shown.first().at(0).toString(), QStringLiteral("站内消息"));
    QVERIFY2(shown.first().at(1).toString().startsWith(QStringLiteral("您有 3 条未读消息")),
             qPrintable(shown.first().at(1).toString()));
    QVERIFY(!shell.tray().messageIcon().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(shell.tray().unreadCount(), 3, 20000);

    window->hideToTray();
    emit shell.tray().icon().messageClicked();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
    QWebEnginePage* page = probe::engineView(window->web())->page();
    QTRY_VERIFY_WITH_TIMEOUT(
        probe::evaluate(page, QStringLiteral("document.getElementById('status').textContent"))
            .toString()
            .startsWith(QStringLiteral("您点击了通知")),
        20000);
    probe::evaluate(page, QStringLiteral("document.getElementById('read').click(); 1"));
    QTRY_COMPARE_WITH_TIMEOUT(shell.tray().unreadCount(), 0, 20000);
    window.reset();
}

VQ_GUI_TEST_MAIN(PortalNoticesTest, velquist::test::Platform::Offscreen, prepare)

#include "shell_portal_notices_test.moc"
