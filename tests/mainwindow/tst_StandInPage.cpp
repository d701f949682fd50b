// The test build's page area (no web engine): what it cannot do, it says. Printing tells the member in a
// message box that the test build cannot print, and leaves a line in velquist.browser.
#include <QLoggingCategory>
#include <QtTest>

#include "GuiTestEnvironment.h"
#include "MessageBox.h"
#include "PageEngine.h"

using namespace velquist;

namespace {

QStringList g_log;
QtMessageHandler g_previous = nullptr;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && QLatin1String(context.category) == QLatin1String("velquist.browser")) {
        g_log << message;
        return;
    }
    if (g_previous != nullptr) g_previous(type, context, message);
}

}  // namespace

class StandInPageTest : public QObject {
    Q_OBJECT
private slots:
    void printSaysTheTestBuildCannotPrint();
};

void StandInPageTest::printSaysTheTestBuildCannotPrint() {
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.browser.info=true"));
    g_previous = qInstallMessageHandler(Record);
    PageEngine engine;
    std::unique_ptr<PageView> view(PageEngine::createView(nullptr));
    QVERIFY(view != nullptr);
    MessageBox::ClearShown();
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    view->print();
    qInstallMessageHandler(g_previous);
    QVERIFY(MessageBox::LastShown().has_value());
    QCOMPARE(MessageBox::LastShown()->title, QStringLiteral("Orrinda"));
    QCOMPARE(MessageBox::LastShown()->text, QStringLiteral("测试版本没有网页引擎，不能打印页面。"));
    QVERIFY2(g_log.join('|').contains(QStringLiteral("cannot print")), qPrintable(g_log.join('|')));
}

VQ_GUI_TEST_MAIN(StandInPageTest, velquist::test::Platform::Offscreen, nullptr)

#include "tst_StandInPage.moc"
