#include "MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cmath>
#include <string>

#include "ClientState.h"
#include "MainLayout.h"
#include "MainWindowHooks.h"
#include "PictureBox.h"
#include "ProgramFolder.h"
#include "Shortcuts.h"
#include "SizeLimits.h"
#include "SkinImage.h"
#include "Taskbar.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

constexpr double kDesignWidth = 14700;
constexpr double kDesignHeight = 9225;
constexpr int kNotificationDelayMs = 20000;
// Pixels the pointer moves with a button held before a press on the surface becomes a move or resize.
constexpr int kDragStart = 3;

// Key stems of window buttons 0 to 4: + "Image", "HoverImage", "ClickImage".
constexpr std::array<const char*, 5> kTitleButtonStem = {"Menu", "Min", "Max", "Normal", "Close"};

const char* const kWindowCaption = "Orrinda";
const char* const kLinkName = "Orrinda";

std::string titleButtonKey(int index, const char* state) {
    return std::string(kTitleButtonStem[index]) + state;
}

std::string tabKey(std::int16_t n, const char* state) { return "Command" + std::to_string(n) + state; }

Qt::CursorShape cursorOf(PointerShape shape) {
    switch (shape) {
        case PointerShape::SizeNWSE:
            return Qt::SizeFDiagCursor;
        case PointerShape::SizeNESW:
            return Qt::SizeBDiagCursor;
        case PointerShape::SizeWE:
            return Qt::SizeHorCursor;
        case PointerShape::SizeNS:
            return Qt::SizeVerCursor;
        case PointerShape::Arrow:
            break;
    }
    return Qt::ArrowCursor;
}

Qt::Edges edgesOf(HitCode code) {
    switch (code) {
        case HitCode::Left:
            return Qt::LeftEdge;
        case HitCode::Right:
            return Qt::RightEdge;
        case HitCode::Top:
            return Qt::TopEdge;
        case HitCode::Bottom:
            return Qt::BottomEdge;
        case HitCode::TopLeft:
            return Qt::TopEdge | Qt::LeftEdge;
        case HitCode::TopRight:
            return Qt::TopEdge | Qt::RightEdge;
        case HitCode::BottomLeft:
            return Qt::BottomEdge | Qt::LeftEdge;
        case HitCode::BottomRight:
            return Qt::BottomEdge | Qt::RightEdge;
        case HitCode::Caption:
            break;
    }
    return {};
}

double widthTwips(const QWidget& w) { return Twips::FromPixelsX(w.width()); }

int roundTwips(double twips) { return static_cast<int>(std::lround(twips)); }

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

    topBarTile_ = makePictureBox(this, QStringLiteral("topBarTile"));
    windowIcon_ = makePictureBox(this, QStringLiteral("windowIcon"));
    for (int i = 0; i < 5; ++i) {
        titleButtons_[i] = makePictureBox(this, QStringLiteral("titleButton%1").arg(i));
        connect(titleButtons_[i], &PictureBox::mouseMoved, this,
                [this, i](QPoint position) { titleButtonMouseMove(i, position); });
        connect(titleButtons_[i], &PictureBox::pressed, this, [this, i] { titleButtonPressed(i); });
        connect(titleButtons_[i], &PictureBox::released, this, [this, i] { titleButtonReleased(i); });
        connect(titleButtons_[i], &PictureBox::clicked, this, [this, i] { titleButtonClicked(i); });
    }
    portalTabs_[0] = makePictureBox(this, QStringLiteral("portalTab0"));
    portalTabs_[0]->hide();
    logo_ = makePictureBox(this, QStringLiteral("logo"));
    web_ = new WebBrowser(this);
    web_->setObjectName(QStringLiteral("web"));
    web_->setCursor(Qt::ArrowCursor);

    notificationTimer_.setObjectName(QStringLiteral("notificationTimer"));
    notificationTimer_.setInterval(kNotificationDelayMs);
    notificationTimer_.setSingleShot(true);
    connect(&notificationTimer_, &QTimer::timeout, this, &MainWindow::notificationDelayElapsed);

    // Design size, centred on the screen.
    const QSize design = Twips::SizeToPixels(kDesignWidth, kDesignHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, design.width(), design.height());
    setGeometry(QRect(QPoint(0, 0), design).translated(area.center() - QRect(QPoint(0, 0), design).center()));
    savedNormal_ = QRect(roundTwips(Twips::FromPixelsX(x())), roundTwips(Twips::FromPixelsY(y())),
                         roundTwips(Twips::FromPixelsX(width())), roundTwips(Twips::FromPixelsY(height())));

    loadSkin();
    layOutControls();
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
        titleButtons_[i]->setPicture(loadSkinImage("Config", titleButtonKey(i, "Image")));
        if (i == 3) titleButtons_[3]->hide();
    }
    logo_->setPicture(loadSkinImage("Config", "Logo"));

    for (std::int16_t n = 1; n <= 2; ++n) {
        portalTabs_[n] = makePictureBox(this, QStringLiteral("portalTab%1").arg(n));
        portalTabs_[n]->hide();
        connect(portalTabs_[n], &PictureBox::mouseMoved, this,
                [this, n](QPoint position) { portalTabMouseMove(n, position); });
        connect(portalTabs_[n], &PictureBox::released, this, [this, n] { portalTabReleased(n); });
        connect(portalTabs_[n], &PictureBox::clicked, this, [this, n] { portalTabClicked(n); });
        setTabPicture(n, "Image", "toolbox");
        portalTabs_[n]->show();
    }

    if (hooks_ != nullptr) hooks_->setUpTray(*this);

    selectTab(SelectedTab);

    // A window procedure recorded for an earlier main window has nothing to be put back here: the size
    // limits are plain minimum and maximum sizes of the window, which lockSize replaces on every activation,
    // so a new window never inherits a replacement and repeated activations never stack one.

    // A shortcut that cannot be made is simply missing; the load goes on.
    const std::string target = ProgramPath("\\" + ClientExeName());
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

void MainWindow::showPointerShape(QPoint position) {
    setCursor(cursorOf(pointerShapeAt(Twips::FromPixelsX(position.x()), Twips::FromPixelsY(position.y()),
                                      Twips::FromPixelsX(width()), Twips::FromPixelsY(height()))));
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pointer = event->globalPosition().toPoint();
    if (drag_.phase == DragPhase::Pressed) {
        if (event->buttons() == Qt::NoButton) {
            drag_.phase = DragPhase::None;
        } else if ((pointer - drag_.startPointer).manhattanLength() >= kDragStart) {
            startFrameDrag();
            if (drag_.phase == DragPhase::None) return;  // the window manager has it from here
        }
    }
    if (drag_.phase == DragPhase::Manual) {
        followPointer(pointer);
        return;
    }
    if (drag_.phase == DragPhase::None) showPointerShape(event->position().toPoint());
}

void MainWindow::followPointer(QPoint pointer) {
    const QPoint delta = pointer - drag_.startPointer;
    const QRect& s = drag_.startGeometry;
    const PixelRect r = dragGeometry(drag_.code, {s.x(), s.y(), s.width(), s.height()}, delta.x(), delta.y(),
                                     minimumWidth(), minimumHeight(), maximumWidth(), maximumHeight());
    setGeometry(r.left, r.top, r.width, r.height);
}

void MainWindow::mousePressEvent(QMouseEvent* event) { pressSurface(event); }

// Every mouse button moves or sizes the window alike: the press picks the edge or corner (or the whole
// window), and the move or resize begins as soon as the pointer moves with the button held. Until then
// the pointer stays with the window, so that clicks and double-clicks on the surface reach it.
void MainWindow::pressSurface(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    drag_.phase = DragPhase::Pressed;
    drag_.code = hitTestAt(Twips::FromPixelsX(p.x()), Twips::FromPixelsY(p.y()), Twips::FromPixelsX(width()),
                           Twips::FromPixelsY(height()));
    drag_.startPointer = event->globalPosition().toPoint();
    drag_.startGeometry = geometry();
}

// The window manager runs the move or resize where it can; where it will not, the window follows the
// mouse itself, from the point of the press, until the button is released.
void MainWindow::startFrameDrag() {
    QWindow* window = windowHandle();
    bool started = false;
    if (window != nullptr) {
        started = drag_.code == HitCode::Caption ? window->startSystemMove()
                                                 : window->startSystemResize(edgesOf(drag_.code));
    }
    drag_.phase = started ? DragPhase::None : DragPhase::Manual;
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) drag_.phase = DragPhase::None;
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent*) { toggleMaximized(); }

void MainWindow::toggleMaximized() {
    drag_.phase = DragPhase::None;
    if (maximized_) {
        restoreSavedGeometry();
    } else {
        maximizeAboveTaskbar();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) applySizeLimits();
    QWidget::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    // Also at showing: a window manager that never activates the window still gets the limits.
    applySizeLimits();
    QWidget::showEvent(event);
}

void MainWindow::applySizeLimits() {
    lockSize(*this, static_cast<std::int32_t>(kDesignWidth) / 15,
             static_cast<std::int32_t>(kDesignHeight) / 15, 0, 0);
}

void MainWindow::maximizeAboveTaskbar() {
    savedNormal_ = QRect(roundTwips(Twips::FromPixelsX(x())), roundTwips(Twips::FromPixelsY(y())),
                         roundTwips(Twips::FromPixelsX(width())), roundTwips(Twips::FromPixelsY(height())));
    titleButtons_[2]->hide();
    titleButtons_[3]->show();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect whole = screen->geometry();
        const double w = Twips::FromPixelsX(whole.width());
        const double h = Twips::FromPixelsY(whole.height()) - taskbarHeight(screen);
        setGeometry(whole.x(), whole.y(), Twips::ToPixelsX(w), Twips::ToPixelsY(h));
    }
    maximized_ = true;
}

void MainWindow::restoreSavedGeometry() {
    titleButtons_[3]->hide();
    titleButtons_[2]->show();
    setGeometry(
        Twips::ToPixels(savedNormal_.x(), savedNormal_.y(), savedNormal_.width(), savedNormal_.height()));
    maximized_ = false;
}

bool MainWindow::isMaximizedAboveTaskbar() const { return maximized_; }

WebBrowser& MainWindow::web() { return *web_; }

QColor MainWindow::backColor() const { return backColor_; }

void MainWindow::showFromTray() {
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

void MainWindow::hideToTray() {
    const bool trayAvailable = g_trayAvailableForTesting.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (trayAvailable) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::setTrayAvailableForTesting(std::optional<bool> available) {
    g_trayAvailableForTesting = available;
}

bool MainWindow::isOver(const QWidget& control, QPoint position) {
    const double x = Twips::FromPixelsX(position.x());
    const double y = Twips::FromPixelsY(position.y());
    return x >= 0 && x <= widthTwips(control) && y >= 0 && y <= Twips::FromPixelsY(control.height());
}

void MainWindow::titleButtonMouseMove(int index, QPoint position) {
    PictureBox& button = *titleButtons_[index];
    button.setCursor(Qt::ArrowCursor);
    const bool over = isOver(button, position);
    button.setPicture(loadSkinImage("Config", titleButtonKey(index, over ? "HoverImage" : "Image")));
    if (over) {
        button.setCapture();
    } else {
        button.releaseCapture();
    }
}

void MainWindow::titleButtonPressed(int index) {
    titleButtons_[index]->setPicture(loadSkinImage("Config", titleButtonKey(index, "ClickImage")));
}

void MainWindow::titleButtonReleased(int index) {
    titleButtons_[index]->setPicture(loadSkinImage("Config", titleButtonKey(index, "HoverImage")));
}

void MainWindow::titleButtonClicked(int index) {
    switch (index) {
        case 0:
            if (hooks_ != nullptr) hooks_->popupMainMenuFromButton();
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

void MainWindow::setTabPicture(std::int16_t n, const char* state, const char* section) {
    portalTabs_[n]->setPicture(loadSkinImage(section, tabKey(n, state)));
}

void MainWindow::portalTabMouseMove(std::int16_t n, QPoint position) {
    PictureBox& tab = *portalTabs_[n];
    tab.setCursor(Qt::ArrowCursor);
    if (n == SelectedTab) return;
    const bool over = isOver(tab, position);
    setTabPicture(n, over ? "HoverImage" : "Image", "ToolBox");
    if (over) {
        tab.setCapture();
    } else {
        tab.releaseCapture();
    }
}

void MainWindow::portalTabReleased(std::int16_t n) { setTabPicture(n, "HoverImage", "ToolBox"); }

void MainWindow::portalTabClicked(std::int16_t n) { selectTab(n); }

void MainWindow::selectTab(std::int16_t n) {
    const QString base = QString::fromUtf8(build::kPortalBase);
    if (n == 1) web_->navigate(base + QStringLiteral("/vlq_client.php"));
    if (n == 2) web_->navigate(base + QStringLiteral("/comlist_client.php"));
    SelectedTab = n;
    for (std::int16_t t = 1; t <= 2; ++t)
        setTabPicture(t, t == SelectedTab ? "ClickImage" : "Image", "ToolBox");
}

void MainWindow::notificationDelayElapsed() {
    notificationTimer_.stop();
    if (hooks_ != nullptr) hooks_->openNotification();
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
