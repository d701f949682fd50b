// The updater's wizard as the keyboard and a screen reader meet it: its title, each control's name and
// role, the order Tab takes, and the progress bar's value and the status line's text as a download goes on.
#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "DownloadControl.h"
#include "TestServer.h"
#include "UpdateWizard.h"
#include "WizardTestSupport.h"

using wizardtest::kFiles;
using wizardtest::kList;

namespace {

QAccessibleInterface* Face(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

}  // namespace

class WizardAccessibilityTest : public wizardtest::WizardFixture {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpClass(QStringLiteral("VqAccessClient")); }
    void init() { SetUpCase(0); }
    void cleanup() { TearDownCase(); }

    void controlsHaveNameAndRole_data();
    void controlsHaveNameAndRole();
    void tabGoesBetweenTheButtons();
    void progressAndStatusReachScreenReaders();
};

void WizardAccessibilityTest::controlsHaveNameAndRole_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "" << int(QAccessible::Dialog) << "Velquist 升级更新";
    QTest::newRow("next") << "nextButton" << int(QAccessible::PushButton) << "下一步(N)";
    QTest::newRow("close") << "closeButton" << int(QAccessible::PushButton) << "关闭(C)";
    QTest::newRow("welcome") << "welcomeTitleLabel" << int(QAccessible::StaticText)
                             << "欢迎使用Orrinda 在线自动升级程序！";
    QTest::newRow("progress bar") << "dlProgress" << int(QAccessible::ProgressBar) << "下载进度";
    QTest::newRow("release notes") << "releaseNotesView" << int(QAccessible::StaticText) << "更新说明";
    QTest::newRow("banner picture") << "bannerPicture" << int(QAccessible::Graphic) << "Velquist 升级更新";
}

void WizardAccessibilityTest::controlsHaveNameAndRole() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    OpenWizard();
    QWidget* widget = control.isEmpty() ? wizard_.get() : wizard_->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(int(Face(widget)->role()), role);
    QCOMPARE(Face(widget)->text(QAccessible::Name), name);
}

void WizardAccessibilityTest::tabGoesBetweenTheButtons() {
    OpenWizard();
    QApplication::setActiveWindow(wizard_.get());
    QVERIFY(QTest::qWaitForWindowActive(wizard_.get()));
    Button(QStringLiteral("nextButton"))->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
        QVERIFY(Face(QApplication::focusWidget())->state().focused);
    }
    QCOMPARE(seen, (QStringList{"closeButton", "nextButton"}));
}

void WizardAccessibilityTest::progressAndStatusReachScreenReaders() {
    const int total = 1572864;
    TestServer::Answer big = TestServer::Ok(QByteArray(total, 'p'));
    big.pauseAfter = 717227;  // 0.456 of the whole
    big.pauseMs = 3000;
    server_->Set(kFiles + "big.bin", big);
    server_->Set(kList, TestServer::Ok("9.9.9.9\r\nbig.bin"));
    RunCheck();
    auto* bar = wizard_->findChild<QProgressBar*>(QStringLiteral("dlProgress"));
    QLabel* status = Label(QStringLiteral("downloadStatusLabel"));
    QVERIFY(bar != nullptr && status != nullptr);
    QAccessibleValueInterface* value = Face(bar)->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->currentValue().toInt(), 0);

    Button(QStringLiteral("nextButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("46% of 1.5M"), 5000);
    QCOMPARE(Face(status)->text(QAccessible::Name), QStringLiteral("46% of 1.5M"));
    QVERIFY2(value->currentValue().toInt() >= 45 && value->currentValue().toInt() <= 46,
             qPrintable(value->currentValue().toString()));
    QCOMPARE(value->maximumValue().toInt(), 100);

    QTRY_VERIFY_WITH_TIMEOUT(Page(3)->isVisible(), 10000);
    QCOMPARE(Face(status)->text(QAccessible::Name), QStringLiteral("下载完成."));
    QPushButton* finish = Button(QStringLiteral("finishButton"));
    QCOMPARE(Face(finish)->text(QAccessible::Name), QStringLiteral("完成(O)"));
    QVERIFY(Face(finish)->state().focused || !QApplication::activeWindow());
}

#include "tst_WizardAccessibility.moc"
WIZARD_TEST_MAIN(WizardAccessibilityTest)
