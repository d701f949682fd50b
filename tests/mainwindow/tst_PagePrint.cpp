// Printing the page with the real engine: Ctrl+P, the context menu's Print… and the page's own
// window.print() all reach the print dialog (answered by the test as a member who prints to a PDF file);
// the PDF holds the page's text as text (read back with pdftotext), a print that fails says so, and a
// cancelled dialog prints nothing.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include "BrowserProfile.h"
#include "GuiTestEnvironment.h"
#include "LoopbackSite.h"
#include "MessageBox.h"
#include "PageContextMenu.h"
#include "PagePrinter.h"
#include "PageProbe.h"
#include "PortalOrigins.h"
#include "WebBrowser.h"
#include "WebEnginePageView.h"

using namespace velquist;

namespace {

const QString kPageText = QStringLiteral("Members quarterly statement 4711");

}  // namespace

class PagePrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsThePageToTheChosenPrinter_data();
    void printsThePageToTheChosenPrinter();

private:
    void showPage();
    WebEnginePageView* pageView() const { return qobject_cast<WebEnginePageView*>(web_->view()); }

    std::unique_ptr<LoopbackSite> portal_;
    std::unique_ptr<BrowserProfile> held_;
    std::unique_ptr<WebBrowser> web_;
};

void PagePrintTest::initTestCase() {
    velquist::test::quietPlatformWarnings();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext is missing: install poppler-utils");
    portal_ = std::make_unique<LoopbackSite>(QHostAddress(QStringLiteral("127.0.0.1")));
    PortalOrigins::setForTesting({portal_->base()});
    portal_->set(
        QStringLiteral("/statement"), "200 OK",
        QStringLiteral("<!DOCTYPE html><html><body><h1 id=\"title\">%1</h1>"
                       "<button id=\"print\" onclick=\"window.print()\">print</button></body></html>")
            .arg(kPageText)
            .toUtf8());
}

void PagePrintTest::showPage() {
    web_.reset();
    if (held_ == nullptr) held_ = std::make_unique<BrowserProfile>();
    web_ = std::make_unique<WebBrowser>();
    web_->resize(500, 400);
    web_->show();
    QVERIFY(QTest::qWaitForWindowExposed(web_.get()));
    web_->navigate(portal_->base() + QStringLiteral("/statement"));
    QWebEngineView* view = probe::engineView(*web_);
    QVERIFY(view != nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
    // A page the engine has laid out: the page's text is there to print.
    QTRY_COMPARE_WITH_TIMEOUT(
        probe::evaluate(view->page(), QStringLiteral("document.getElementById('title').textContent"))
            .toString(),
        kPageText, 20000);
}

void PagePrintTest::printsThePageToTheChosenPrinter_data() {
    QTest::addColumn<QString>("how");      // keys, menu, page
    QTest::addColumn<QString>("file");     // the PDF chosen in the dialog; "" cancels it
    QTest::addColumn<QString>("outcome");  // printed, failed, nothing
    QTest::newRow("Ctrl+P") << "keys"
                            << "page.pdf"
                            << "printed";
    QTest::newRow("the menu's Print…") << "menu"
                                       << "page.pdf"
                                       << "printed";
    QTest::newRow("the page's window.print()") << "page"
                                               << "page.pdf"
                                               << "printed";
    QTest::newRow("a file that cannot be written says so") << "keys"
                                                           << "missing/folder/page.pdf"
                                                           << "failed";
    QTest::newRow("a cancelled dialog prints nothing") << "keys"
                                                       << ""
                                                       << "nothing";
}

void PagePrintTest::printsThePageToTheChosenPrinter() {
    QFETCH(QString, how);
    QFETCH(QString, file);
    QFETCH(QString, outcome);
    QTemporaryDir folder;
    const QString pdf = QDir(folder.path()).filePath(file);
    int dialogs = 0;
    PagePrinter::setPrintDialogForTesting([&](QPrinter& printer) {
        ++dialogs;
        if (file.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    MessageBox::ClearShown();
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    showPage();
    QWebEngineView* view = probe::engineView(*web_);
    QSignalSpy finished(pageView()->printer(), &PagePrinter::finished);

    if (how == QLatin1String("keys")) {
        web_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(web_.get()));
        view->setFocus();
        QTest::keyClick(view->focusProxy(), Qt::Key_P, Qt::ControlModifier);
    } else if (how == QLatin1String("menu")) {
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(250, 300));
        QTRY_VERIFY_WITH_TIMEOUT(pageView()->contextMenu() != nullptr, 20000);
        QAction* print = nullptr;
        for (QAction* action : pageView()->contextMenu()->actions()) {
            if (!action->isSeparator() && action->data().toInt() == int(PageMenuEntry::Print)) print = action;
        }
        QVERIFY(print != nullptr);
        QCOMPARE(print->text(), QStringLiteral("打印…"));
        pageView()->contextMenu()->close();
        print->trigger();
    } else {
        QVERIFY(probe::clickElement(view, QStringLiteral("#print")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs, 1, 20000);

    if (outcome == QLatin1String("nothing")) {
        // Nothing under way, and nothing said.
        QVERIFY(!pageView()->printer()->isPrinting());
        QVERIFY(finished.isEmpty());
        QVERIFY(!MessageBox::LastShown().has_value());
        PagePrinter::setPrintDialogForTesting({});
        return;
    }
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    const bool printed = outcome == QLatin1String("printed");
    QCOMPARE(finished.first().first().toBool(), printed);
    if (printed) {
        QVERIFY(!MessageBox::LastShown().has_value());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(words.contains(kPageText), qPrintable(words));
    } else {
        QVERIFY(MessageBox::LastShown().has_value());
        QVERIFY2(MessageBox::LastShown()->text.startsWith(QStringLiteral("打印失败")),
                 qPrintable(MessageBox::LastShown()->text));
        QCOMPARE(MessageBox::LastShown()->title, QStringLiteral("Orrinda"));
    }
    PagePrinter::setPrintDialogForTesting({});
}

VQ_GUI_TEST_MAIN(PagePrintTest, velquist::test::Platform::Offscreen, velquist::test::nameApplicationAsClient)

#include "tst_PagePrint.moc"
