// The browser control's keys and mouse buttons with the real engine, against a portal on 127.0.0.1 (and a
// page its owner lists on 127.0.0.3): find in page with its count, zoom by keys kept in config.ini across
// navigations and restarts, and back and forward by keys and by the mouse's side buttons.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "BrowserProfile.h"
#include "ClientSettings.h"
#include "FindBar.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "PageEngine.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "ProgramFolder.h"
#include "WebBrowser.h"

using namespace velquist;

namespace {

QByteArray Page(const QString& body) {
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:8px\">" + body +
            "</body></html>")
        .toUtf8();
}

// Pixels of the engine's find highlights (yellow for the matches, orange for the active one) in the view.
int HighlightPixels(QWidget* view) {
    const QImage image = view->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 120 && c.blue() < 80) ++count;
        }
    }
    return count;
}

// Types text into widget as key presses, each carrying its character (keyClicks takes Latin-1 only).
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Whether the page is drawn at zoom (the engine keeps it as a float).
bool DrawnAt(QWebEngineView* view, double zoom) {
    const QVariant ratio = probe::evaluate(view->page(), QStringLiteral("window.devicePixelRatio"), 2000);
    return ratio.isValid() && qAbs(ratio.toDouble() - zoom) < 0.005;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

class BrowserKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void findCountsMatches_data();
    void findCountsMatches();
    void findBarOpensSelectedAndEscapeClearsTheHighlights();
    void newAddressClosesTheFindBar();
    void zoomKeys_data();
    void zoomKeys();
    void zoomOutlivesNavigationsAndARestart();
    void historyByKeysAndMouseButtons_data();
    void historyByKeysAndMouseButtons();

private:
    // A new control, shown and active, on path of the portal, loaded.
    WebBrowser* showPortal(const QString& path, bool keepsZoom = false);
    // Waits for the control's page to finish loading address.
    bool loadedAt(const QString& address);
    QWidget* surface() const;
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QString countShown() const;

    std::unique_ptr<LoopbackSite> portal_, listed_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
    std::unique_ptr<QTemporaryDir> folder_;
    QString config_;
};

void BrowserKeysTest::initTestCase() {
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    listed_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.3")));
    QVERIFY2(!listed_->base().endsWith(QStringLiteral(":0")), "127.0.0.3 is not available");
    PortalOrigins::setForTesting({portal_->base(), listed_->base()});
    // "apple" five times in any letter case, "会员" twice, "kiwi" never.
    portal_->set(QStringLiteral("/find"), "200 OK",
                 Page(QStringLiteral("<p>apple pie, Apple tart</p><p>green apple</p>"
                                     "<table><tr><td>apple</td><td>APPLE</td></tr></table>"
                                     "<p>会员与会员</p><p>pear</p>")));
    for (const char* path : {"/one", "/two", "/three", "/zoom"})
        portal_->set(QLatin1String(path), "200 OK", Page(QLatin1String(path)));
    listed_->set(QStringLiteral("/zoom"), "200 OK", Page(QStringLiteral("listed")));
    held_ = std::make_unique<BrowserProfile>();
}

// Each case gets a program folder of its own, and so a config.ini of its own.
void BrowserKeysTest::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    SetProgramFolder(folder_->path().toStdString());
    config_ = folder_->filePath(QStringLiteral("config.ini"));
}

void BrowserKeysTest::cleanup() {
    web_.reset();
    SetProgramFolder({});
    folder_.reset();
}

WebBrowser* BrowserKeysTest::showPortal(const QString& path, bool keepsZoom) {
    web_.reset();
    web_ = std::make_unique<WebBrowser>();
    web_->setKeepsZoom(keepsZoom);
    web_->resize(600, 400);
    web_->show();
    if (!QTest::qWaitForWindowExposed(web_.get())) return nullptr;
    web_->navigate(portal_->base() + path);
    if (!loadedAt(portal_->base() + path)) return nullptr;
    web_->activateWindow();
    if (!QTest::qWaitForWindowActive(web_.get())) return nullptr;
    surface()->setFocus();
    return web_.get();
}

bool BrowserKeysTest::loadedAt(const QString& address) {
    QWebEngineView* view = probe::engineView(*web_);
    if (view == nullptr) return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // A new address is the view's at once, a step in the history is the history's at once: both only
        // once the page is there.
        if (view->url() == QUrl(address) && view->history()->currentItem().url() == QUrl(address) &&
            !view->page()->isLoading())
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The widget the engine draws into; it may change when the page moves to another site's renderer.
QWidget* BrowserKeysTest::surface() const { return probe::engineView(*web_)->focusProxy(); }

void BrowserKeysTest::press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

QString BrowserKeysTest::countShown() const {
    return web_->findBar() != nullptr ? web_->findBar()->countText() : QString();
}

void BrowserKeysTest::findCountsMatches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");  // n: Enter, p: Shift+Enter, N: the next button, P: the previous one
    QTest::addColumn<QString>("count");
    QTest::newRow("word with five matches") << "apple"
                                            << ""
                                            << "第 1 项，共 5 项";
    QTest::newRow("Enter goes to the next") << "apple"
                                            << "nn"
                                            << "第 3 项，共 5 项";
    QTest::newRow("Enter after the last goes round to the first") << "apple"
                                                                  << "nnnnn"
                                                                  << "第 1 项，共 5 项";
    QTest::newRow("Shift+Enter on the first goes to the last") << "apple"
                                                               << "p"
                                                               << "第 5 项，共 5 项";
    QTest::newRow("Enter then Shift+Enter") << "apple"
                                            << "nnnp"
                                            << "第 3 项，共 5 项";
    QTest::newRow("the buttons") << "apple"
                                 << "NNP"
                                 << "第 2 项，共 5 项";
    QTest::newRow("letter case ignored") << "APPLE"
                                         << "n"
                                         << "第 2 项，共 5 项";
    QTest::newRow("Chinese text") << "会员"
                                  << "n"
                                  << "第 2 项，共 2 项";
    QTest::newRow("no match") << "kiwi"
                              << "n"
                              << "无匹配";
    QTest::newRow("emptied text shows no count") << ""
                                                 << "n"
                                                 << "";
}

void BrowserKeysTest::findCountsMatches() {
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QString, count);
    QVERIFY(showPortal(QStringLiteral("/find")));
    press(Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = web_->findBar();
    QVERIFY(bar != nullptr && bar->isVisible());
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
    QVERIFY(edit != nullptr && edit->hasFocus());
    // Typed as the member types; the emptied case types a word and takes it back.
    Type(edit, text.isEmpty() ? QStringLiteral("pear") : text);
    if (text.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(countShown(), QStringLiteral("第 1 项，共 1 项"), 10000);
        for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QTRY_COMPARE_WITH_TIMEOUT(countShown().isEmpty(), text.isEmpty(), 10000);
    for (const QChar step : steps) {
        const QString before = countShown();
        if (step == QLatin1Char('n')) QTest::keyClick(edit, Qt::Key_Return);
        if (step == QLatin1Char('p')) QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        if (step == QLatin1Char('N'))
            QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("findNext")), Qt::LeftButton);
        if (step == QLatin1Char('P'))
            QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("findPrevious")), Qt::LeftButton);
        // Each step is answered before the next, as a member reads the count between presses.
        if (count.startsWith(QStringLiteral("第")) && !before.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(countShown() != before, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(countShown(), count, 10000);
    QCOMPARE(edit->hasFocus(), true);
}

void BrowserKeysTest::findBarOpensSelectedAndEscapeClearsTheHighlights() {
    QVERIFY(showPortal(QStringLiteral("/find")));
    QWebEngineView* view = probe::engineView(*web_);
    QCOMPARE(HighlightPixels(view), 0);
    press(Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = web_->findBar();
    QVERIFY(bar != nullptr && bar->isVisible());
    // Inside the control, below the page, and every control of the bar named for a screen reader.
    QCOMPARE(bar->parentWidget(), web_.get());
    QVERIFY(bar->geometry().top() >= web_->view()->geometry().bottom());
    QVERIFY2(bar->height() < 60, "the page keeps the room above the bar's own controls");
    for (QWidget* part : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QToolButton*>(part) != nullptr || qobject_cast<QLineEdit*>(part) != nullptr)
            QVERIFY2(!part->accessibleName().isEmpty(), qPrintable(part->objectName()));
    }
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
    Type(edit, QStringLiteral("apple"));
    QTRY_COMPARE_WITH_TIMEOUT(countShown(), QStringLiteral("第 1 项，共 5 项"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(HighlightPixels(view) > 0, 10000);

    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY2(surface()->hasFocus(), "the focus goes back to the page");
    QTRY_COMPARE_WITH_TIMEOUT(HighlightPixels(view), 0, 10000);

    // Ctrl+F again: the last text, all of it selected, searched again (on from the match left selected).
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QStringLiteral("apple"));
    QTRY_VERIFY_WITH_TIMEOUT(countShown().endsWith(QStringLiteral("，共 5 项")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(HighlightPixels(view) > 0, 10000);
    // The close button does what Esc does.
    QTest::mouseClick(bar->findChild<QToolButton*>(QStringLiteral("findClose")), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(HighlightPixels(view), 0, 10000);
}

// A tab switch loads another portal page into the control: the bar closes and its count goes.
void BrowserKeysTest::newAddressClosesTheFindBar() {
    QVERIFY(showPortal(QStringLiteral("/find")));
    press(Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = web_->findBar();
    QVERIFY(bar != nullptr);
    Type(bar->findChild<QLineEdit*>(QStringLiteral("findText")), QStringLiteral("apple"));
    QTRY_COMPARE_WITH_TIMEOUT(countShown(), QStringLiteral("第 1 项，共 5 项"), 10000);
    web_->navigate(portal_->base() + QStringLiteral("/one"));
    QVERIFY(!bar->isVisible());
    QVERIFY(loadedAt(portal_->base() + QStringLiteral("/one")));
    QCOMPARE(countShown(), QString());
}

void BrowserKeysTest::zoomKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    const int ctrl = Qt::ControlModifier, pad = Qt::ControlModifier | Qt::KeypadModifier;
    QTest::newRow("Ctrl+= zooms in") << int(Qt::Key_Equal) << ctrl << 1.0 << 1.1;
    QTest::newRow("Ctrl++ zooms in") << int(Qt::Key_Plus) << ctrl << 1.0 << 1.1;
    QTest::newRow("Ctrl and the keypad's +") << int(Qt::Key_Plus) << pad << 1.0 << 1.1;
    QTest::newRow("Ctrl+- zooms out") << int(Qt::Key_Minus) << ctrl << 1.0 << 0.91;
    QTest::newRow("Ctrl and the keypad's -") << int(Qt::Key_Minus) << pad << 1.0 << 0.91;
    QTest::newRow("steps meet again") << int(Qt::Key_Minus) << ctrl << 1.1 << 1.0;
    QTest::newRow("Ctrl+0 goes back to 100 %") << int(Qt::Key_0) << ctrl << 1.5 << 1.0;
    QTest::newRow("Ctrl and the keypad's 0") << int(Qt::Key_0) << pad << 0.5 << 1.0;
    QTest::newRow("no more than 500 %") << int(Qt::Key_Equal) << ctrl << 4.8 << 5.0;
    QTest::newRow("no less than 25 %") << int(Qt::Key_Minus) << ctrl << 0.26 << 0.25;
    QTest::newRow("= without Ctrl is the page's") << int(Qt::Key_Equal) << int(Qt::NoModifier) << 1.0 << 1.0;
}

void BrowserKeysTest::zoomKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, from);
    QFETCH(double, to);
    QVERIFY(showPortal(QStringLiteral("/zoom")));
    QWebEngineView* view = probe::engineView(*web_);
    web_->setZoomFactor(from);
    QTRY_VERIFY_WITH_TIMEOUT(DrawnAt(view, from), 10000);
    press(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(web_->zoomFactor(), to);
    // The page itself is drawn at that zoom.
    QTRY_VERIFY_WITH_TIMEOUT(DrawnAt(view, to), 10000);
    QVERIFY(qAbs(view->zoomFactor() - to) < 0.005);
}

void BrowserKeysTest::zoomOutlivesNavigationsAndARestart() {
    const QByteArray before = "[CONFIG]\r\nStartup=1\r\n; kept\r\nCloseType=1\r\n";
    QVERIFY(WriteAll(config_, before));
    QVERIFY(showPortal(QStringLiteral("/zoom"), true));
    QCOMPARE(web_->zoomFactor(), 1.0);
    press(Qt::Key_Equal, Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(web_->zoomFactor(), 1.21);
    // Written once the zoom rests, after the lines that were there, which stay as they were.
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(config_), before + "PageZoom=121\r\n", 10000);
    QCOMPARE(ClientSettings::startupEnabled(), true);
    QCOMPARE(ClientSettings::closeChoice(), ClientSettings::CloseChoice::Exit);

    // Another portal page, and a page of another listed site (another renderer): the same zoom.
    for (const QString& address :
         {portal_->base() + QStringLiteral("/one"), listed_->base() + QStringLiteral("/zoom")}) {
        web_->navigate(address);
        QVERIFY(loadedAt(address));
        QTRY_VERIFY_WITH_TIMEOUT(DrawnAt(probe::engineView(*web_), 1.21), 10000);
    }

    // A change the control does not live long enough to rest on is written when it goes.
    surface()->setFocus();
    press(Qt::Key_Minus, Qt::ControlModifier);
    web_.reset();
    QCOMPARE(ReadAll(config_), before + "PageZoom=110\r\n");

    // The next run's control starts at the stored zoom, and so does its first page.
    QVERIFY(showPortal(QStringLiteral("/zoom"), true));
    QCOMPARE(web_->zoomFactor(), 1.1);
    QTRY_VERIFY_WITH_TIMEOUT(DrawnAt(probe::engineView(*web_), 1.1), 10000);
    web_.reset();

    // The pop-up's control neither reads nor writes it.
    QVERIFY(showPortal(QStringLiteral("/zoom")));
    QCOMPARE(web_->zoomFactor(), 1.0);
    press(Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(web_->zoomFactor(), 1.1);
    web_.reset();
    QCOMPARE(ReadAll(config_), before + "PageZoom=110\r\n");

    // A stored zoom out of range, or no number, is 100 %.
    for (const QByteArray& stored :
         {QByteArray("501"), QByteArray("20"), QByteArray("1.5"), QByteArray("x")}) {
        QVERIFY(WriteAll(config_, "[Config]\r\nPageZoom=" + stored + "\r\n"));
        WebBrowser fresh;
        fresh.setKeepsZoom(true);
        QVERIFY2(fresh.zoomFactor() == 1.0, stored.constData());
    }
}

void BrowserKeysTest::historyByKeysAndMouseButtons_data() {
    QTest::addColumn<QString>("steps");  // b/f: Alt+Left/Alt+Right, B/F: the mouse's back/forward buttons
    QTest::addColumn<QString>("page");
    QTest::newRow("Alt+Left goes back") << "b"
                                        << "/two";
    QTest::newRow("Alt+Left twice") << "bb"
                                    << "/one";
    QTest::newRow("Alt+Right goes forward again") << "bbf"
                                                  << "/two";
    QTest::newRow("Alt+Right with nothing ahead stays") << "f"
                                                        << "/three";
    QTest::newRow("mouse back button goes back one page") << "B"
                                                          << "/two";
    QTest::newRow("mouse back button twice") << "BB"
                                             << "/one";
    QTest::newRow("mouse forward button") << "BBF"
                                          << "/two";
    QTest::newRow("keys and buttons together") << "bBF"
                                               << "/two";
}

void BrowserKeysTest::historyByKeysAndMouseButtons() {
    QFETCH(QString, steps);
    QFETCH(QString, page);
    QVERIFY(showPortal(QStringLiteral("/one")));
    for (const char* path : {"/two", "/three"}) {
        web_->navigate(portal_->base() + QLatin1String(path));
        QVERIFY(loadedAt(portal_->base() + QLatin1String(path)));
    }
    // Where each step should end: one page back or forward, never two.
    const QStringList pages{QStringLiteral("/one"), QStringLiteral("/two"), QStringLiteral("/three")};
    int at = 2;
    for (const QChar step : steps) {
        surface()->setFocus();
        if (step == QLatin1Char('b')) press(Qt::Key_Left, Qt::AltModifier);
        if (step == QLatin1Char('f')) press(Qt::Key_Right, Qt::AltModifier);
        if (step == QLatin1Char('B')) QTest::mouseClick(surface(), Qt::BackButton, {}, QPoint(100, 100));
        if (step == QLatin1Char('F')) QTest::mouseClick(surface(), Qt::ForwardButton, {}, QPoint(100, 100));
        at = std::clamp(at + (step.toLower() == QLatin1Char('b') ? -1 : 1), 0, 2);
        QVERIFY2(loadedAt(portal_->base() + pages.at(at)),
                 qPrintable(probe::engineView(*web_)->url().toString()));
    }
    QCOMPARE(probe::engineView(*web_)->url().path(), page);
    QCOMPARE(probe::engineView(*web_)->history()->currentItemIndex(), at);
    // A second step for one press would come within moments; nothing may follow.
    QTest::qWait(300);
    QCOMPARE(probe::engineView(*web_)->url().path(), page);
    QCOMPARE(probe::engineView(*web_)->history()->currentItemIndex(), at);
}

VQ_GUI_TEST_MAIN(BrowserKeysTest, velquist::test::Platform::OffscreenUnlessChosen,
                 velquist::test::nameApplicationAsClient)

#include "tst_BrowserKeys.moc"
