// The main window as the keyboard and a screen reader meet it, on the offscreen platform: what each control
// of the frame is called and acts as, the order Tab takes, the keys that click, switch tabs and open the
// menu, the screen reader's press, and the focus mark.
#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ClientState.h"
#include "FixtureSkin.h"
#include "FocusMark.h"
#include "GuiTestEnvironment.h"
#include "MainWindow.h"
#include "MainWindowHooks.h"
#include "ProgramPaths.h"
#include "Twips.h"
#include "WebBrowser.h"

using namespace velquist;
using velquist::test::FixtureSkin;

namespace {

class RecordingHooks : public MainWindowHooks {
public:
    void setUpTray(MainWindow&) override {}
    void popupMainMenuFromButton() override { calls << QStringLiteral("atPointer"); }
    void popupMainMenuAt(QPoint position) override {
        calls << QStringLiteral("at");
        menuPosition = position;
    }
    void closeButtonClicked() override { calls << QStringLiteral("close"); }
    void openNotification() override {}
    void unload() override {}

    QStringList calls;
    QPoint menuPosition;
};

struct AccessibleState {
    bool focusable = false;
    bool selected = false;
};

}  // namespace

class FrameAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsHaveNameRoleAndState_data();
    void controlsHaveNameRoleAndState();
    void tabGoesRoundTheFrameInReadingOrder_data();
    void tabGoesRoundTheFrameInReadingOrder();
    void enterAndSpaceClickTheFocusedControl_data();
    void enterAndSpaceClickTheFocusedControl();
    void tabKeysSwitchThePortalTab_data();
    void tabKeysSwitchThePortalTab();
    void menuKeysOpenTheMainMenuUnderItsButton_data();
    void menuKeysOpenTheMainMenuUnderItsButton();
    void pressActionClicksOnceTheCallHasReturned();
    void focusMarkShowsWhileFocusedInTheHighlightColour();
    void focusMarkLineGrowsWithTheScale_data();
    void focusMarkLineGrowsWithTheScale();
    void focusMarkInnerLineStandsOutFromThePicture_data();
    void focusMarkInnerLineStandsOutFromThePicture();

private:
    MainWindow& MakeWindow();
    QWidget* Control(const QString& name) const;

    std::unique_ptr<QTemporaryDir> program_;
    std::unique_ptr<FixtureSkin> skin_;
    RecordingHooks hooks_;
    std::unique_ptr<MainWindow> window_;
};

void FrameAccessibilityTest::initTestCase() { velquist::test::quietPlatformWarnings(); }

void FrameAccessibilityTest::init() {
    program_ = std::make_unique<QTemporaryDir>();
    QVERIFY(program_->isValid());
    skin_ = std::make_unique<FixtureSkin>(program_->path());
    SetProgramFolder(program_->path().toStdString());
    SkinName = "default";
    SelectedTab = 1;
    hooks_ = RecordingHooks();
    Twips::SetPerPixelForTesting(0, 0);
    WebBrowser::setEngineEnabledForTesting(false);
    MainWindow::setTrayAvailableForTesting(true);
}

void FrameAccessibilityTest::cleanup() {
    window_.reset();
    MainWindow::setTrayAvailableForTesting(std::nullopt);
}

MainWindow& FrameAccessibilityTest::MakeWindow() {
    window_ = std::make_unique<MainWindow>(&hooks_);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
    return *window_;
}

QWidget* FrameAccessibilityTest::Control(const QString& name) const {
    return window_->findChild<QWidget*>(name);
}

void FrameAccessibilityTest::controlsHaveNameRoleAndState_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("focusable");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("pressable");

    const int button = QAccessible::PushButton;
    const int tab = QAccessible::PageTab;
    QTest::newRow("menu button") << "titleButton0" << button << "菜单" << true << false << false << true;
    QTest::newRow("minimize button") << "titleButton1" << button << "最小化" << true << false << false
                                     << true;
    QTest::newRow("maximize button") << "titleButton2" << button << "最大化" << true << false << false
                                     << true;
    QTest::newRow("restore button") << "titleButton3" << button << "还原" << true << false << false << true;
    QTest::newRow("close button") << "titleButton4" << button << "关闭" << true << false << false << true;
    QTest::newRow("selected tab") << "portalTab1" << tab << "会员首页" << true << true << true << true;
    QTest::newRow("other tab") << "portalTab2" << tab << "企业名录" << true << true << false << true;
    QTest::newRow("page area") << "web" << int(QAccessible::Grouping) << "门户页面" << false << false << false
                               << false;
}

void FrameAccessibilityTest::controlsHaveNameRoleAndState() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, focusable);
    QFETCH(bool, selectable);
    QFETCH(bool, selected);
    QFETCH(bool, pressable);

    MakeWindow();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Control(control));
    QVERIFY(face != nullptr);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(bool(face->state().focusable), focusable);
    QCOMPARE(bool(face->state().selectable), selectable);
    QCOMPARE(bool(face->state().selected), selected);
    QAccessibleActionInterface* actions = face->actionInterface();
    QCOMPARE(actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             pressable);
    // The frameless window still has a title.
    QCOMPARE(QAccessible::queryAccessibleInterface(window_.get())->text(QAccessible::Name),
             QStringLiteral("Orrinda"));
}

void FrameAccessibilityTest::tabGoesRoundTheFrameInReadingOrder_data() {
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QStringList>("order");

    // From the menu button, once round.
    const QStringList normal = {"titleButton1", "titleButton2", "titleButton4",
                                "portalTab1",   "portalTab2",   "titleButton0"};
    QStringList restored = normal;
    restored[1] = QStringLiteral("titleButton3");
    const QStringList backwards = {"portalTab2",   "portalTab1",   "titleButton4",
                                   "titleButton2", "titleButton1", "titleButton0"};
    QTest::newRow("Tab") << false << true << normal;
    QTest::newRow("Shift+Tab") << false << false << backwards;
    QTest::newRow("Tab when maximized, through restore") << true << true << restored;
}

void FrameAccessibilityTest::tabGoesRoundTheFrameInReadingOrder() {
    QFETCH(bool, maximized);
    QFETCH(bool, forward);
    QFETCH(QStringList, order);

    MainWindow& w = MakeWindow();
    if (maximized) w.maximizeAboveTaskbar();
    Control(QStringLiteral("titleButton0"))->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(&w),
                        forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        seen << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName()
                                                        : QString());
        QVERIFY(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->state().focused);
    }
    QCOMPARE(seen, order);
}

void FrameAccessibilityTest::enterAndSpaceClickTheFocusedControl_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("tabAfter");
    QTest::addColumn<bool>("visibleAfter");

    QTest::newRow("Enter on the menu button") << "titleButton0" << int(Qt::Key_Return) << "at" << 1 << true;
    QTest::newRow("Space on the close button")
        << "titleButton4" << int(Qt::Key_Space) << "close" << 1 << true;
    QTest::newRow("Enter on minimize hides") << "titleButton1" << int(Qt::Key_Enter) << "" << 1 << false;
    QTest::newRow("Space on the other tab") << "portalTab2" << int(Qt::Key_Space) << "" << 2 << true;
    QTest::newRow("Enter on the selected tab") << "portalTab1" << int(Qt::Key_Return) << "" << 1 << true;
}

void FrameAccessibilityTest::enterAndSpaceClickTheFocusedControl() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, call);
    QFETCH(int, tabAfter);
    QFETCH(bool, visibleAfter);

    MainWindow& w = MakeWindow();
    QWidget* target = Control(control);
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(hooks_.calls, call.isEmpty() ? QStringList() : QStringList{call});
    QCOMPARE(int(SelectedTab), tabAfter);
    QCOMPARE(w.isVisible(), visibleAfter);
    for (const char* tab : {"portalTab1", "portalTab2"}) {
        const bool selected = QString::fromLatin1(tab).endsWith(QString::number(tabAfter));
        QCOMPARE(bool(QAccessible::queryAccessibleInterface(Control(QLatin1String(tab)))->state().selected),
                 selected);
    }
}

void FrameAccessibilityTest::tabKeysSwitchThePortalTab_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("to");

    QTest::newRow("Ctrl+Tab") << 1 << QKeySequence(Qt::CTRL | Qt::Key_Tab) << 2;
    QTest::newRow("Ctrl+Tab back") << 2 << QKeySequence(Qt::CTRL | Qt::Key_Tab) << 1;
    QTest::newRow("Ctrl+Shift+Tab") << 1 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab) << 2;
    QTest::newRow("Ctrl+2") << 1 << QKeySequence(Qt::CTRL | Qt::Key_2) << 2;
    QTest::newRow("Ctrl+1") << 2 << QKeySequence(Qt::CTRL | Qt::Key_1) << 1;
    QTest::newRow("Ctrl+1 on tab 1 stays") << 1 << QKeySequence(Qt::CTRL | Qt::Key_1) << 1;
}

void FrameAccessibilityTest::tabKeysSwitchThePortalTab() {
    QFETCH(int, from);
    QFETCH(QKeySequence, keys);
    QFETCH(int, to);

    MainWindow& w = MakeWindow();
    w.selectTab(std::int16_t(from));
    // From a frame control, as from anywhere in the window.
    Control(QStringLiteral("titleButton1"))->setFocus(Qt::TabFocusReason);
    QTest::keySequence(&w, keys);
    QCOMPARE(int(SelectedTab), to);
    QVERIFY(w.web().requestedAddress().endsWith(to == 1 ? "/vlq_client.php" : "/comlist_client.php"));
    QCOMPARE(QApplication::focusWidget(), Control(QStringLiteral("titleButton1")));
}

void FrameAccessibilityTest::menuKeysOpenTheMainMenuUnderItsButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void FrameAccessibilityTest::menuKeysOpenTheMainMenuUnderItsButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);

    MakeWindow();
    QWidget* menuButton = Control(QStringLiteral("titleButton0"));
    Control(QStringLiteral("portalTab2"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(hooks_.calls, QStringList{QStringLiteral("at")});
    QCOMPARE(hooks_.menuPosition, menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    QCOMPARE(int(SelectedTab), 1);
}

void FrameAccessibilityTest::pressActionClicksOnceTheCallHasReturned() {
    MakeWindow();
    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(Control(QStringLiteral("portalTab2")));
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A press that opens a menu or a dialog must not hold the screen reader's call: it runs afterwards.
    QCOMPARE(int(SelectedTab), 1);
    QTRY_COMPARE(int(SelectedTab), 2);
    QVERIFY(tab->state().selected);

    QAccessibleInterface* close =
        QAccessible::queryAccessibleInterface(Control(QStringLiteral("titleButton4")));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(hooks_.calls, QStringList{QStringLiteral("close")});
}

void FrameAccessibilityTest::focusMarkShowsWhileFocusedInTheHighlightColour() {
    MakeWindow();
    QWidget* button = Control(QStringLiteral("titleButton4"));
    // A high-contrast theme's highlight, which the mark follows.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Highlight, QColor(255, 255, 0));
    button->setPalette(palette);
    const QColor picture = FixtureSkin::ColorOf(QStringLiteral("CloseImage"));

    QCOMPARE(button->grab().toImage().pixelColor(0, 0), picture);
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(button->grab().toImage().pixelColor(0, 0), QColor(255, 255, 0));
    // The middle of the picture stays as it is.
    const QImage focused = button->grab().toImage();
    QCOMPARE(focused.pixelColor(focused.width() / 2, focused.height() / 2), picture);
    Control(QStringLiteral("titleButton1"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(button->grab().toImage().pixelColor(0, 0), picture);
}

void FrameAccessibilityTest::focusMarkLineGrowsWithTheScale_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("width");
    QTest::newRow("100 %") << qreal(1.0) << 1;
    QTest::newRow("125 %") << qreal(1.25) << 2;
    QTest::newRow("150 %") << qreal(1.5) << 2;
    QTest::newRow("200 %") << qreal(2.0) << 2;
    QTest::newRow("250 %") << qreal(2.5) << 3;
}

void FrameAccessibilityTest::focusMarkLineGrowsWithTheScale() {
    QFETCH(qreal, ratio);
    QFETCH(int, width);
    QCOMPARE(FocusMark::lineWidth(ratio), width);
}

void FrameAccessibilityTest::focusMarkInnerLineStandsOutFromThePicture_data() {
    QTest::addColumn<QColor>("picture");
    QTest::addColumn<QColor>("mark");
    QTest::newRow("white picture") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("light yellow picture") << QColor(250, 240, 150) << QColor(Qt::black);
    QTest::newRow("dark blue picture") << QColor(10, 40, 120) << QColor(Qt::white);
    QTest::newRow("black picture") << QColor(Qt::black) << QColor(Qt::white);
}

void FrameAccessibilityTest::focusMarkInnerLineStandsOutFromThePicture() {
    QFETCH(QColor, picture);
    QFETCH(QColor, mark);
    QPixmap pixmap(20, 10);
    pixmap.fill(picture);
    QCOMPARE(FocusMark::contrastColour(pixmap), mark);
}

VQ_GUI_TEST_MAIN(FrameAccessibilityTest, velquist::test::Platform::OffscreenUnlessChosen, nullptr)
#include "tst_FrameAccessibility.moc"
