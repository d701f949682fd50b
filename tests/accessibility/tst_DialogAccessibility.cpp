// The client's secondary windows as the keyboard and a screen reader meet them, on the offscreen platform:
// the quit dialog, the About window and the notification pop-up. Their titles, each control's name and role,
// the order Tab takes, and the keys that act and close.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "AboutDialog.h"
#include "AboutTexts.h"
#include "ClientSettings.h"
#include "NotificationPopup.h"
#include "PortalAddress.h"
#include "QuitDialog.h"
#include "ShellTestEnv.h"

using namespace velquist;

namespace {

QAccessibleInterface* Face(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

void Activate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window)) qWarning("window not active");
}

// The object names focus visits when Tab (or Shift+Tab) is pressed `count` times from the focus given.
QStringList FocusWalk(int count, bool forward) {
    QStringList seen;
    for (int i = 0; i < count; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) break;
        QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        seen << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName()
                                                        : QString());
    }
    return seen;
}

void AddControlColumns() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("focusable");
}

void CheckControl(QWidget& window) {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, focusable);
    QWidget* widget = control.isEmpty() ? &window : window.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* face = Face(widget);
    QVERIFY(face != nullptr);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(bool(face->state().focusable), focusable);
}

}  // namespace

class DialogAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void quitDialogControls_data();
    void quitDialogControls();
    void quitDialogTabOrderAndEscAsCancel();

    void aboutControls_data();
    void aboutControls();
    void aboutTabOrderAndKeys_data();
    void aboutTabOrderAndKeys();

    void popupControls_data();
    void popupControls();
    void popupClosesByEscAndByItsButton_data();
    void popupClosesByEscAndByItsButton();

private:
    QStringList opened_;
};

void DialogAccessibilityTest::init() {
    test::newProgramFolder(QStringLiteral("access"));
    opened_.clear();
}

void DialogAccessibilityTest::cleanup() { QApplication::closeAllWindows(); }

void DialogAccessibilityTest::quitDialogControls_data() {
    AddControlColumns();
    QTest::newRow("window") << "" << int(QAccessible::Dialog) << "您真的要退出吗？" << false;
    QTest::newRow("options group") << "choiceFrame" << int(QAccessible::Grouping) << "您真的要退出吗？"
                                   << false;
    QTest::newRow("hide option") << "hideOption" << int(QAccessible::RadioButton) << "最小化到托盘区域"
                                 << true;
    QTest::newRow("exit option") << "exitOption" << int(QAccessible::RadioButton) << "退出程序" << true;
    QTest::newRow("remember box") << "dontAskAgain" << int(QAccessible::CheckBox) << "下次不要询问" << true;
    QTest::newRow("OK") << "okButton" << int(QAccessible::PushButton) << "确定(O)" << true;
    QTest::newRow("cancel") << "cancelButton" << int(QAccessible::PushButton) << "取消(C)" << true;
}

void DialogAccessibilityTest::quitDialogControls() {
    QuitDialog dialog;
    Activate(dialog);
    CheckControl(dialog);
}

void DialogAccessibilityTest::quitDialogTabOrderAndEscAsCancel() {
    QuitDialog dialog;
    QSignalSpy hide(&dialog, &QuitDialog::hideMainWindowRequested);
    QSignalSpy exit(&dialog, &QuitDialog::exitProgramRequested);
    Activate(dialog);
    dialog.hideOption->setFocus(Qt::TabFocusReason);
    // The two options are one stop, moved between with the arrow keys.
    QCOMPARE(FocusWalk(4, true), (QStringList{"dontAskAgain", "okButton", "cancelButton", "hideOption"}));
    QTest::keyClick(dialog.hideOption, Qt::Key_Down);
    QVERIFY(dialog.exitOption->isChecked());
    QVERIFY(Face(dialog.exitOption)->state().checked);
    dialog.dontAskAgain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog.dontAskAgain, Qt::Key_Space);
    QVERIFY(Face(dialog.dontAskAgain)->state().checked);
    QTest::keyClick(dialog.dontAskAgain, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(hide.size() + exit.size(), 0);
    QVERIFY(!ClientSettings::exist());
}

void DialogAccessibilityTest::aboutControls_data() {
    AddControlColumns();
    const QString version = ownVersionText();
    QTest::newRow("window") << "" << int(QAccessible::Dialog) << QStringLiteral("关于Orrinda") + version
                            << false;
    QTest::newRow("portal link") << "portalLink" << int(QAccessible::Link) << portalAddress("/") << true;
    QTest::newRow("agreement link") << "agreementLink" << int(QAccessible::Link) << "查看用户协议" << true;
    QTest::newRow("close picture") << "closePicture" << int(QAccessible::PushButton) << "关闭" << true;
    QTest::newRow("OK picture") << "okPicture" << int(QAccessible::PushButton) << "确定" << true;
    QTest::newRow("version") << "versionLabel" << int(QAccessible::StaticText) << "Velquist " + version
                             << false;
}

void DialogAccessibilityTest::aboutControls() {
    AboutDialog about([this](const QString& address) { opened_ << address; });
    Activate(about);
    CheckControl(about);
}

void DialogAccessibilityTest::aboutTabOrderAndKeys_data() {
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("opened");
    const QStringList none;
    QTest::newRow("Enter at once: OK") << 0 << int(Qt::Key_Return) << true << none;
    QTest::newRow("Esc") << 2 << int(Qt::Key_Escape) << true << none;
    QTest::newRow("Enter on close") << 1 << int(Qt::Key_Return) << true << none;
    QTest::newRow("Enter on the portal link")
        << 2 << int(Qt::Key_Return) << false << QStringList{portalAddress("/")};
    QTest::newRow("Space on the agreement link")
        << 3 << int(Qt::Key_Space) << false << QStringList{portalAddress("/agreement.php")};
    QTest::newRow("Space on OK, round again") << 4 << int(Qt::Key_Space) << true << none;
}

void DialogAccessibilityTest::aboutTabOrderAndKeys() {
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(QStringList, opened);

    AboutDialog about([this](const QString& address) { opened_ << address; });
    Activate(about);
    QCOMPARE(QApplication::focusWidget(), about.okPicture);
    const QStringList order = {"closePicture", "portalLink", "agreementLink", "okPicture"};
    QCOMPARE(FocusWalk(tabs, true), order.mid(0, tabs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(!about.isVisible(), closes);
    QCOMPARE(opened_, opened);
}

void DialogAccessibilityTest::popupControls_data() {
    AddControlColumns();
    QTest::newRow("window: an alert") << "" << int(QAccessible::AlertMessage) << "热点导航" << false;
    QTest::newRow("close picture") << "closePicture" << int(QAccessible::PushButton) << "关闭" << true;
    QTest::newRow("page area") << "web" << int(QAccessible::Grouping) << "热点导航" << false;
}

void DialogAccessibilityTest::popupControls() {
    QWidget owner;
    auto* popup = new NotificationPopup(&owner);
    popup->open();
    QTRY_VERIFY(popup->isVisible());
    CheckControl(*popup);
    popup->close();
}

void DialogAccessibilityTest::popupClosesByEscAndByItsButton_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Enter on its close button") << "enter";
    QTest::newRow("screen reader's press") << "press";
}

void DialogAccessibilityTest::popupClosesByEscAndByItsButton() {
    QFETCH(QString, way);
    QWidget owner;
    QPointer<NotificationPopup> popup = new NotificationPopup(&owner);
    popup->open();
    QTRY_VERIFY(popup->isVisible());
    // It never takes the focus by itself; a member who goes to it (a click, the window list) can close it.
    Activate(*popup);
    if (way == QLatin1String("esc")) {
        QTest::keyClick(popup.data(), Qt::Key_Escape);
    } else if (way == QLatin1String("enter")) {
        popup->closePicture->setFocus(Qt::TabFocusReason);
        QTest::keyClick(popup->closePicture, Qt::Key_Return);
    } else {
        Face(popup->closePicture)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_VERIFY(popup == nullptr);
}

VQ_SHELL_TEST_MAIN(DialogAccessibilityTest)
#include "tst_DialogAccessibility.moc"
