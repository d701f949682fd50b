#include "MainWindow.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>

#include <string>
#include <vector>

#include "AccessibleControl.h"
#include "ClientState.h"
#include "DownloadBar.h"
#include "FrameController.h"
#include "MainLayout.h"
#include "MainWindowHooks.h"
#include "PageEngine.h"
#include "PictureButton.h"
#include "PortalAddress.h"
#include "PortalTab.h"
#include "ProgramPaths.h"
#include "Shortcuts.h"
#include "SkinImage.h"
#include "TitleButton.h"
#include "Twips.h"
#include "WebBrowser.h"

namespace velquist {

namespace {

constexpr double kDesignWidth = 14700;
constexpr double kDesignHeight = 9225;
constexpr int kNotificationDelayMs = 20000;

const char* const kWindowCaption = "Orrinda";
const char* const kLinkName = "Orrinda";
const char* const kPageAreaName = "门户页面";

double widthTwips(const QWidget& w) { return Twips::FromPixelsX(w.width()); }

PictureBox* makePictureBox(QWidget* parent, const QString& name) {
    auto* box = new PictureBox(parent);
    box->setObjectName(name);
    box->setCursor(Qt::ArrowCursor);
    return box;
}

}  // namespace

MainWindow::MainWindow(MainWindowHooks* hooks, QWidget* parent) : QWidget(parent, Qt::Window), hooks_(hooks) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setWindowIcon(QIcon(QStringLiteral(":/icons/velquist.png")));
    AccessibleControl::install();

    topBarTile_ = makePictureBox(this, QStringLiteral("topBarTile"));
    windowIcon_ = makePictureBox(this, QStringLiteral("windowIcon"));
    for (int i = 0; i < 5; ++i) {
        titleButtons_[i] = new TitleButton(this, i);
        connect(titleButtons_[i], &PictureBox::clicked, this, [this, i] { titleButtonClicked(i); });
    }
    portalTabs_[0] = new PortalTab(this, 0);
    portalTabs_[0]->hide();
    logo_ = makePictureBox(this, QStringLiteral("logo"));
    web_ = new WebBrowser(this);
    web_->setObjectName(QStringLiteral("web"));
    web_->setCursor(Qt::ArrowCursor);
    // The page's own accessible tree hangs under a named group, so a screen reader tells page and frame
    // apart.
    web_->setProperty("accessibleRole", static_cast<int>(QAccessible::Grouping));
    web_->setAccessibleName(QString::fromUtf8(kPageAreaName));
    web_->setKeepsZoom(true);
    web_->addBelowPage(new DownloadBar(web_));

    notificationTimer_.setObjectName(QStringLiteral("notificationTimer"));
    notificationTimer_.setInterval(kNotificationDelayMs);
    notificationTimer_.setSingleShot(true);
    connect(&notificationTimer_, &QTimer::timeout, this, &MainWindow::notificationDelayElapsed);

    // Design size, centred on the screen.
    const QSize design = Twips::SizeToPixels(kDesignWidth, kDesignHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, design.width(), design.height());
    setGeometry(QRect(QPoint(0, 0), design).translated(area.center() - QRect(QPoint(0, 0), design).center()));
    frame_ = new FrameController(
        *this, QSize(static_cast<int>(kDesignWidth) / 15, static_cast<int>(kDesignHeight) / 15));
    connect(frame_, &FrameController::maximizedChanged, this, &MainWindow::showMaximizedButtons);

    loadSkin();
    layOutControls();
    addKeyboardShortcuts();
    // The page, not the first button, has the focus when the window opens: keys scroll and type there.
    if (web_->view() != nullptr) web_->view()->setFocus(Qt::OtherFocusReason);
    notificationTimer_.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::loadSkin() {
    setWindowTitle(QString::fromUtf8(kWindowCaption));

    backColor_ = readBackColor();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backColor_);
    setPalette(palette);

    topBarTile_->setPicture(loadSkinImage("Config", "TopBackImage"));
    topBarTile_->hide();

    windowIcon_->setPicture(QPixmap(QStringLiteral(":/icons/velquist-16.png"))
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    for (int i = 0; i < 5; ++i) {
        titleButtons_[i]->showLook(PictureButton::Look::Normal);
        if (i == 3) titleButtons_[3]->hide();
    }
    logo_->setPicture(loadSkinImage("Config", "Logo"));

    for (std::int16_t n = 1; n <= 2; ++n) {
        portalTabs_[n] = new PortalTab(this, n);
        portalTabs_[n]->hide();
        connect(portalTabs_[n], &PictureBox::clicked, this, [this, n] { selectTab(n); });
        portalTabs_[n]->showLook(PictureButton::Look::Normal, "toolbox");
        portalTabs_[n]->show();
    }

    if (hooks_ != nullptr) hooks_->setUpTray(*this);

    selectTab(SelectedTab);

    // A window procedure recorded for an earlier main window has nothing to be put back here: the size
    // limits are plain minimum and maximum sizes of the window, which lockSize replaces on every activation,
    // so a new window never inherits a replacement and repeated activations never stack one.

    // A shortcut that cannot be made is simply missing; the load goes on.
    const std::string target = ClientExePath();
    CreateShortcut(ShortcutPlace::Desktop, kLinkName, target);
    CreateShortcut(ShortcutPlace::StartMenu, kLinkName, target);
}

void MainWindow::layOutControls() {
    MainLayoutSizes sizes;
    for (int i = 0; i < 5; ++i) sizes.titleButtonWidth[i] = widthTwips(*titleButtons_[i]);
    sizes.logoWidth = widthTwips(*logo_);
    sizes.tabWidth = {widthTwips(*portalTabs_[1]), widthTwips(*portalTabs_[2])};
    const MainLayout layout =
        computeMainLayout(Twips::FromPixelsX(width()), Twips::FromPixelsY(height()), sizes);

    if (layout.web) web_->moveTwips(layout.web->left, layout.web->top, layout.web->width, layout.web->height);
    windowIcon_->move(Twips::PointToPixels(layout.icon.left, layout.icon.top));
    for (int i = 4; i >= 0; --i) {
        titleButtons_[i]->move(Twips::PointToPixels(layout.titleButton[i].left, layout.titleButton[i].top));
    }
    logo_->move(Twips::PointToPixels(layout.logo.left, layout.logo.top));
    for (int n = 1; n <= 2; ++n) {
        portalTabs_[n]->move(Twips::PointToPixels(layout.tab[n - 1].left, layout.tab[n - 1].top));
        portalTabs_[n]->setVisible(layout.tabVisible[n - 1]);
    }
}

void MainWindow::resizeEvent(QResizeEvent*) { layOutControls(); }

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backColor_);

    // The tile, drawn from the left edge across the whole width (the last copy cut off at the edge).
    const QPixmap& tile = topBarTile_->picture();
    if (!tile.isNull()) {
        for (const std::int64_t x : tilePositions(widthTwips(*topBarTile_), Twips::FromPixelsX(width()))) {
            painter.drawPixmap(Twips::ToPixelsX(static_cast<double>(x)), 0, tile);
        }
    }

    const TwipPoint at = titlePosition(Twips::FromPixelsX(windowIcon_->x()), widthTwips(*windowIcon_));
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    const QPoint origin = Twips::PointToPixels(at.left, at.top);
    painter.drawText(QRect(origin, QSize(std::max(0, width() - origin.x()), height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(titleText()));
}

void MainWindow::maximizeAboveTaskbar() { frame_->maximizeAboveTaskbar(); }

void MainWindow::restoreSavedGeometry() { frame_->restoreSavedGeometry(); }

bool MainWindow::isMaximizedAboveTaskbar() const { return frame_->isMaximizedAboveTaskbar(); }

void MainWindow::showMaximizedButtons(bool maximized) {
    titleButtons_[maximized ? 2 : 3]->hide();
    titleButtons_[maximized ? 3 : 2]->show();
}

WebBrowser& MainWindow::web() { return *web_; }

QColor MainWindow::backColor() const { return backColor_; }

void MainWindow::showFromTray() {
    // The page is made active (a discarded one starts loading) before the window is drawn.
    web_->setHiddenFromMember(false);
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

namespace {

std::optional<bool> g_trayAvailableForTesting;

}  // namespace

bool MainWindow::trayAvailable() {
    return g_trayAvailableForTesting.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::hideToTray() {
    // Told before it goes, while the page can still be pictured as it is shown.
    web_->setHiddenFromMember(true);
    if (trayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::setTrayAvailableForTesting(std::optional<bool> available) {
    g_trayAvailableForTesting = available;
}

void MainWindow::titleButtonClicked(int index) {
    switch (index) {
        case 0:
            // A click pops the menu at the pointer; a key or a screen reader's press, under the button.
            if (titleButtons_[0]->rect().contains(titleButtons_[0]->mapFromGlobal(QCursor::pos()))) {
                if (hooks_ != nullptr) hooks_->popupMainMenuFromButton();
            } else {
                popupMainMenuUnderButton();
            }
            break;
        case 1:
            hideToTray();
            break;
        case 2:
            maximizeAboveTaskbar();
            break;
        case 3:
            restoreSavedGeometry();
            break;
        case 4:
            if (hooks_ != nullptr) hooks_->closeButtonClicked();
            break;
        default:
            break;
    }
}

void MainWindow::selectTab(std::int16_t n) {
    if (n == 1) web_->navigate(portalAddress("/vlq_client.php"));
    if (n == 2) web_->navigate(portalAddress("/comlist_client.php"));
    SelectedTab = n;
    for (std::int16_t t = 1; t <= 2; ++t) portalTabs_[t]->showSelection();
}

void MainWindow::notificationDelayElapsed() {
    notificationTimer_.stop();
    if (hooks_ != nullptr) hooks_->openNotification();
}

void MainWindow::addKeyboardShortcuts() {
    const auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { selectOtherTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { selectOtherTab(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { selectOtherTab(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { selectTab(1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { selectTab(2); });
}

// With two tabs, the next and the previous tab are the same one.
void MainWindow::selectOtherTab() { selectTab(SelectedTab == 1 ? 2 : 1); }

void MainWindow::popupMainMenuUnderButton() {
    if (hooks_ == nullptr) return;
    const TitleButton& button = *titleButtons_[0];
    hooks_->popupMainMenuAt(button.mapToGlobal(QPoint(0, button.height())));
}

// Keys the focused frame control leaves alone arrive here; the page handles its own (its context menu).
void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        popupMainMenuUnderButton();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tab order: the visible title buttons, the visible tabs, then the page. The page's own Tab key goes
// through its links and hands over here when it reaches its end; entering it forwards starts at its first
// link, backwards at its last.
bool MainWindow::focusNextPrevChild(bool next) {
    std::vector<QWidget*> order;
    for (TitleButton* button : titleButtons_) {
        if (button->isVisible()) order.push_back(button);
    }
    for (std::int16_t n = 1; n <= 2; ++n) {
        if (portalTabs_[n]->isVisible()) order.push_back(portalTabs_[n]);
    }
    QWidget* page = web_->view();
    if (page != nullptr && page->isVisible() && page->isEnabled()) order.push_back(page);
    if (order.empty()) return false;

    QWidget* focused = focusWidget();
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (focused != nullptr && (order[i] == focused || order[i]->isAncestorOf(focused))) {
            at = static_cast<std::ptrdiff_t>(i);
        }
    }
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    const std::ptrdiff_t target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    order[static_cast<std::size_t>(target)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Whatever shows the window (tray, menu, a second start, a notice) makes its page active before the window
// is drawn; whatever hides it (the tray, minimizing) lets the page go.
void MainWindow::showEvent(QShowEvent* event) {
    web_->setHiddenFromMember(false);
    QWidget::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event) {
    web_->setHiddenFromMember(true);
    QWidget::hideEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

void MainWindow::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    notificationTimer_.stop();  // the pop-up must not open after the window is gone
    if (hooks_ != nullptr) hooks_->unload();
}

}  // namespace velquist
