// A page's own dialogs with the real engine: alert, confirm and prompt are titled with the program's
// name, owned by the window that shows the page, show the page's text as it is (cut when huge), and give
// the page the member's answer; a dialog of a window out of sight is announced so the tray can tell.
#include <QWebEngineView>
#include <QtTest>

#include <memory>
#include <optional>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "PageDialogs.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"

using namespace velquist;

Q_DECLARE_METATYPE(velquist::PageDialogKind)

class PageDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogsAnswerThePage_data();
    void dialogsAnswerThePage();

private:
    std::unique_ptr<LoopbackSite> portal_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void PageDialogsTest::initTestCase() {
    velquist::test::quietPlatformWarnings();
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    PortalOrigins::setForTesting({portal_->base()});
    portal_->set(
        QStringLiteral("/page"), "200 OK",
        "<!DOCTYPE html><html><head><title>http://127.0.0.1 says</title></head><body>page</body></html>");
    held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(400, 300);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    web_->navigate(portal_->base() + QStringLiteral("/page"));
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
}

void PageDialogsTest::dialogsAnswerThePage_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("accept");    // the member's answer: OK or cancel
    QTest::addColumn<QString>("typed");  // what the member types into a prompt
    QTest::addColumn<bool>("hidden");    // the window is hidden in the tray
    QTest::addColumn<PageDialogKind>("kind");
    QTest::addColumn<QString>("text");    // the text the dialog shows
    QTest::addColumn<QString>("value");   // a prompt's suggested answer
    QTest::addColumn<QString>("result");  // what the page's script gets
    using K = PageDialogKind;
    QTest::newRow("alert, its markup shown as text")
        << "(alert('Saved <b>now</b>'), 'went on')" << true << "" << false << K::Alert << "Saved <b>now</b>"
        << ""
        << "went on";
    QTest::newRow("confirm, OK") << "confirm('Leave the group?')" << true << "" << false << K::Confirm
                                 << "Leave the group?"
                                 << ""
                                 << "true";
    QTest::newRow("confirm, cancelled")
        << "confirm('Leave the group?')" << false << "" << false << K::Confirm << "Leave the group?"
        << ""
        << "false";
    QTest::newRow("prompt, answered")
        << "prompt('Your name?', 'Li')" << true << "Li Lei" << false << K::Prompt << "Your name?"
        << "Li"
        << "Li Lei";
    QTest::newRow("prompt, cancelled")
        << "prompt('Your name?', 'Li')" << false << "Li Lei" << false << K::Prompt << "Your name?"
        << "Li"
        << "null";
    QTest::newRow("alert of a hidden window is announced")
        << "(alert('Your session ends soon'), 'went on')" << true << "" << true << K::Alert
        << "Your session ends soon"
        << ""
        << "went on";
    QTest::newRow("confirm of a hidden window is announced")
        << "confirm('Stay signed in?')" << true << "" << true << K::Confirm << "Stay signed in?"
        << ""
        << "true";
    QTest::newRow("a huge text is cut")
        << "(alert('x'.repeat(100000)), 'went on')" << true << "" << false << K::Alert
        << QString(4000, QLatin1Char('x')) + QStringLiteral("…") << ""
        << "went on";
}

void PageDialogsTest::dialogsAnswerThePage() {
    QFETCH(QString, script);
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QFETCH(bool, hidden);
    QFETCH(PageDialogKind, kind);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, result);
    std::optional<PageDialogRequest> asked;
    PageDialogs::setAnswerForTesting([&](const PageDialogRequest& request) {
        asked = request;
        return PageDialogAnswer{accept, typed};
    });
    if (hidden)
        web_->hide();
    else
        web_->show();
    QSignalSpy announced(web_.get(), &WebBrowser::pageDialogWhileHidden);
    QWebEnginePage* page = probe::engineView(*web_)->page();
    const QVariant answer = probe::evaluate(page, QStringLiteral("String(%1)").arg(script));
    QCOMPARE(answer.toString(), result);
    QVERIFY(asked.has_value());
    QCOMPARE(int(asked->kind), int(kind));
    QCOMPARE(asked->title, QStringLiteral("Orrinda"));
    QCOMPARE(asked->text, text);
    QCOMPARE(asked->value, value);
    QCOMPARE(asked->owner, web_->window());
    QCOMPARE(announced.count(), hidden ? 1 : 0);
    PageDialogs::setAnswerForTesting({});
}

VQ_GUI_TEST_MAIN(PageDialogsTest, velquist::test::Platform::Offscreen,
                 velquist::test::nameApplicationAsClient)

#include "tst_PageDialogs.moc"
