// The page's context menu and the engine's language with the real engine, run under LANG=C: the menu's
// entries for each place a member can right-click, their Chinese texts, what each entry does, and the
// engine's own texts, navigator.language and Accept-Language in Chinese whatever the system's locale.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "PageContextMenu.h"
#include "PagePrinter.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"
#include "WebEnginePageView.h"

using namespace velquist;

namespace {

QByteArray Picture() {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray Page(const QString& body) {
    return ("<!DOCTYPE html><html><body style=\"margin:0\">" + body + "</body></html>").toUtf8();
}

// The menu's entries as "text" or "!text" when it cannot be chosen, separators as "-", joined by "|".
QString Describe(const QMenu& menu) {
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else
            entries << (action->isEnabled() ? QString() : QStringLiteral("!")) + action->text();
    }
    return entries.join('|');
}

bool HasHan(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
    }
    return false;
}

}  // namespace

class PageMenuTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void engineSpeaksChineseUnderAnyLocale();
    void menuFitsTheClickTarget_data();
    void menuFitsTheClickTarget();
    void entriesDoWhatTheySay_data();
    void entriesDoWhatTheySay();

private:
    void showMenuPage();
    // Right-clicks the middle of the element selector names, as the member would, and waits for the menu.
    QMenu* rightClick(const QString& selector);
    WebEnginePageView* pageView() const { return qobject_cast<WebEnginePageView*>(web_->view()); }

    std::unique_ptr<LoopbackSite> portal_, foreign_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
    QStringList outside_;
};

void PageMenuTest::initTestCase() {
    velquist::test::quietPlatformWarnings();
    QVERIFY2(
        QLocale::system().name() == QLatin1String("C") || QLocale::system().language() == QLocale::English,
        "run under LANG=C (the test's registration sets it)");
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    foreign_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY2(!foreign_->base().endsWith(QStringLiteral(":0")), "127.0.0.2 is not available");
    PortalOrigins::setForTesting({portal_->base()});
    const QString block = QStringLiteral("style=\"display:block;height:40px;margin:4px\"");
    portal_->set(QStringLiteral("/menu"), "200 OK",
                 Page(QStringLiteral("<a id=\"foreign\" %1 href=\"%2/next\">foreign</a>"
                                     "<a id=\"portal\" %1 href=\"/next\">portal</a>"
                                     "<a id=\"script\" %1 href=\"javascript:void(0)\">script</a>"
                                     "<img id=\"picture\" src=\"/picture.png\" width=\"60\" height=\"40\">"
                                     "<a id=\"linkedPicture\" %1 href=\"/next\"><img src=\"/picture.png\" "
                                     "width=\"60\" height=\"40\"></a>"
                                     "<p id=\"text\" %1>Some words to select</p>"
                                     "<input id=\"field\" %1 value=\"typed words\">"
                                     "<form><input id=\"required\" required></form>")
                          .arg(block, foreign_->base())));
    portal_->set(QStringLiteral("/next"), "200 OK", Page(QStringLiteral("next")));
    portal_->set(QStringLiteral("/picture.png"), "200 OK", Picture(), "Content-Type: image/png\r\n");
    WebBrowser::setOpenOutsideHandlerForTesting([this](const QString& a) { outside_ << a; });
}

void PageMenuTest::showMenuPage() {
    web_.reset();
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(500, 500);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    outside_.clear();
    web_->navigate(portal_->base() + QStringLiteral("/menu"));
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
    // The picture is drawn before it can be right-clicked as one.
    QTRY_VERIFY_WITH_TIMEOUT(
        probe::evaluate(view->page(), QStringLiteral("document.getElementById('picture').complete")).toBool(),
        20000);
}

QMenu* PageMenuTest::rightClick(const QString& selector) {
    QWebEngineView* view = probe::engineView(*web_);
    const QVariantList xy =
        probe::evaluate(view->page(), QStringLiteral("(function(){var r=document.querySelector('%1')"
                                                     ".getBoundingClientRect();return [r.x+r.width/2,"
                                                     "r.y+r.height/2];})()")
                                          .arg(selector))
            .toList();
    if (xy.size() != 2 || view->focusProxy() == nullptr) return nullptr;
    const QPoint at(int(xy[0].toDouble()), int(xy[1].toDouble()));
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
    QDeadlineTimer deadline(20000);
    while (pageView()->contextMenu() == nullptr && !deadline.hasExpired()) QTest::qWait(20);
    return pageView()->contextMenu();
}

void PageMenuTest::engineSpeaksChineseUnderAnyLocale() {
    showMenuPage();
    QWebEnginePage* page = probe::engineView(*web_)->page();
    // What pages see.
    QCOMPARE(probe::evaluate(page, QStringLiteral("navigator.language")).toString(), QStringLiteral("zh-CN"));
    QByteArray head;
    for (const QByteArray& h : portal_->requestHeads()) {
        if (h.startsWith("GET /menu ")) head = h;
    }
    QVERIFY2((head + "\r\n").contains("\r\nAccept-Language: zh-CN,zh;q=0.9\r\n"), head.constData());
    // The engine's own texts: the form-validation bubble (from its zh-CN locale file) and its actions (from
    // Qt WebEngine's translation).
    const QString validation =
        probe::evaluate(page, QStringLiteral("document.getElementById('required').validationMessage"))
            .toString();
    QVERIFY2(HasHan(validation), qPrintable(validation));
    const QString back = page->action(QWebEnginePage::Back)->text();
    QVERIFY2(HasHan(back), qPrintable(back));
}

void PageMenuTest::menuFitsTheClickTarget_data() {
    QTest::addColumn<QString>("select");  // a script run before the click ("" for none)
    QTest::addColumn<QString>("target");  // the element right-clicked
    QTest::addColumn<QString>("entries");
    const QString nav = QStringLiteral("!后退|!前进|重新加载");
    const QString print = QStringLiteral("|-|打印…");
    const QString link = QStringLiteral("|-|在浏览器中打开链接|复制链接地址");
    const QString image = QStringLiteral("|-|图片另存为…|复制图片");
    QTest::newRow("plain page: navigation and print") << ""
                                                      << "body" << nav + print;
    QTest::newRow("link elsewhere") << ""
                                    << "#foreign" << nav + link + print;
    QTest::newRow("link on the portal") << ""
                                        << "#portal" << nav + link + print;
    QTest::newRow("script link: nothing to open") << ""
                                                  << "#script" << nav + print;
    QTest::newRow("image") << ""
                           << "#picture" << nav + image + print;
    QTest::newRow("image in a link") << ""
                                     << "#linkedPicture img" << nav + link + image + print;
    QTest::newRow("selected text: copy")
        << "var r=document.createRange();r.selectNodeContents(document.getElementById('text'));"
           "getSelection().removeAllRanges();getSelection().addRange(r);"
        << "#text" << nav + QStringLiteral("|-|复制") + print;
    QTest::newRow("text field, nothing selected")
        << "document.getElementById('field').focus()"
        << "#field" << nav + QStringLiteral("|-|!撤销|!剪切|!复制|粘贴|全选") + print;
    QTest::newRow("text field, its text selected")
        << "document.getElementById('field').select()"
        << "#field" << nav + QStringLiteral("|-|!撤销|剪切|复制|粘贴|全选") + print;
}

void PageMenuTest::menuFitsTheClickTarget() {
    QFETCH(QString, select);
    QFETCH(QString, target);
    QFETCH(QString, entries);
    showMenuPage();
    QWebEnginePage* page = probe::engineView(*web_)->page();
    if (!select.isEmpty()) probe::evaluate(page, select + QStringLiteral("; 1"));
    QMenu* menu = rightClick(target);
    QVERIFY(menu != nullptr);
    QCOMPARE(Describe(*menu), entries);
    menu->close();
}

void PageMenuTest::entriesDoWhatTheySay_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>(
        "outcome");  // outside:<path>, clipboard:<text>, saved:<name>, printed, reloaded
    const QString portal = portal_->base();
    QTest::newRow("open the link in the browser")
        << "#foreign" << int(PageMenuEntry::OpenLinkOutside) << "outside:" + foreign_->base() + "/next";
    QTest::newRow("open a portal link in the browser")
        << "#portal" << int(PageMenuEntry::OpenLinkOutside) << "outside:" + portal + "/next";
    QTest::newRow("copy the link's address")
        << "#foreign" << int(PageMenuEntry::CopyLinkAddress) << "clipboard:" + foreign_->base() + "/next";
    QTest::newRow("save the image through the download rules")
        << "#picture" << int(PageMenuEntry::SaveImageAs) << "saved:picture.png";
    QTest::newRow("print opens the print dialog") << "body" << int(PageMenuEntry::Print) << "printed";
    QTest::newRow("reload") << "body" << int(PageMenuEntry::Reload) << "reloaded";
}

void PageMenuTest::entriesDoWhatTheySay() {
    QFETCH(QString, target);
    QFETCH(int, entry);
    QFETCH(QString, outcome);
    QTemporaryDir folder;
    QStringList asked;
    BrowserProfile::setSaveDialogForTesting([&](const QString& suggested) {
        asked << QFileInfo(suggested).fileName();
        return QDir(folder.path()).filePath(QFileInfo(suggested).fileName());
    });
    int printDialogs = 0;
    PagePrinter::setPrintDialogForTesting([&](QPrinter&) {
        ++printDialogs;
        return false;
    });
    QGuiApplication::clipboard()->clear();
    showMenuPage();
    const int loads = int(portal_->requests().count(QStringLiteral("/menu")));
    QMenu* menu = rightClick(target);
    QVERIFY(menu != nullptr);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == entry && !action->isSeparator()) chosen = action;
    }
    QVERIFY(chosen != nullptr);
    chosen->trigger();
    menu->close();

    const QString what = outcome.section(':', 0, 0);
    const QString value = outcome.section(':', 1);
    if (what == QLatin1String("outside")) {
        QTRY_COMPARE_WITH_TIMEOUT(outside_, QStringList{value}, 20000);
    } else if (what == QLatin1String("clipboard")) {
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), value, 20000);
    } else if (what == QLatin1String("saved")) {
        const QString path = QDir(folder.path()).filePath(value);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() == Picture().size(), 20000);
        QCOMPARE(asked, QStringList{value});
    } else if (what == QLatin1String("printed")) {
        QCOMPARE(printDialogs, 1);
    } else if (what == QLatin1String("reloaded")) {
        QTRY_COMPARE_WITH_TIMEOUT(int(portal_->requests().count(QStringLiteral("/menu"))), loads + 1, 20000);
    }
    QVERIFY(outside_.isEmpty() || what == QLatin1String("outside"));
    BrowserProfile::setSaveDialogForTesting({});
    PagePrinter::setPrintDialogForTesting({});
}

VQ_GUI_TEST_MAIN(PageMenuTest, velquist::test::Platform::Offscreen, velquist::test::nameApplicationAsClient)

#include "tst_PageMenu.moc"
