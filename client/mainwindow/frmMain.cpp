#include "frmMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cmath>
#include <string>

#include "GetTaskbarHeight.h"
#include "MainLayout.h"
#include "PictureBox.h"
#include "ShellHooks.h"
#include "SkinImage.h"
#include "Twips.h"
#include "WebBrowser.h"
#include "mdLockSize.h"
#include "modGlobal.h"
#include "modShellLink.h"
#include "velquist/BuildConfig.h"

namespace velquist {

namespace {

constexpr double kDesignWidth = 14700;
constexpr double kDesignHeight = 9225;
constexpr int kNotificationDelayMs = 20000;
// Pixels the pointer moves with a button held before a press on the surface becomes a move or resize.
constexpr int kDragStart = 3;

// Key stems of window buttons 0 to 4: + "Image", "HoverImage", "ClickImage".
constexpr std::array<const char*, 5> kWinBtnStem = {"Menu", "Min", "Max", "Normal", "Close"};

const char* const kWindowCaption = "Orrinda";
const char* const kLinkName = "Orrinda";

std::string WinBtnKey(int index, const char* state) { return std::string(kWinBtnStem[index]) + state; }

std::string TabKey(std::int16_t n, const char* state) { return "Command" + std::to_string(n) + state; }

Qt::CursorShape CursorOf(PointerShape shape) {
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

Qt::Edges EdgesOf(HitCode code) {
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

double WidthTwips(const QWidget& w) { return Twips::FromPixelsX(w.width()); }

int RoundTwips(double twips) { return static_cast<int>(std::lround(twips)); }

PictureBox* MakePictureBox(QWidget* parent, const QString& name) {
    auto* box = new PictureBox(parent);
    box->setObjectName(name);
    box->setCursor(Qt::ArrowCursor);
    return box;
}

}  // namespace

frmMain::frmMain(ShellHooks* hooks, QWidget* parent) : QWidget(parent, Qt::Window), hooks_(hooks) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setWindowIcon(QIcon(QStringLiteral(":/icons/velquist.png")));

    imgUI0_ = MakePictureBox(this, QStringLiteral("imgUI0"));
    picIcon_ = MakePictureBox(this, QStringLiteral("picIcon"));
    for (int i = 0; i < 5; ++i) {
        picWinBtn_[i] = MakePictureBox(this, QStringLiteral("picWinBtn%1").arg(i));
        connect(picWinBtn_[i], &PictureBox::MouseMove, this,
                [this, i](QPoint position) { picWinBtn_MouseMove(i, position); });
        connect(picWinBtn_[i], &PictureBox::MouseDown, this, [this, i] { picWinBtn_MouseDown(i); });
        connect(picWinBtn_[i], &PictureBox::MouseUp, this, [this, i] { picWinBtn_MouseUp(i); });
        connect(picWinBtn_[i], &PictureBox::Click, this, [this, i] { picWinBtn_Click(i); });
    }
    picToolBtn_[0] = MakePictureBox(this, QStringLiteral("picToolBtn0"));
    picToolBtn_[0]->hide();
    imgLogo_ = MakePictureBox(this, QStringLiteral("imgLogo"));
    web_ = new WebBrowser(this);
    web_->setObjectName(QStringLiteral("web"));
    web_->setCursor(Qt::ArrowCursor);

    tim_.setObjectName(QStringLiteral("tim"));
    tim_.setInterval(kNotificationDelayMs);
    tim_.setSingleShot(true);
    connect(&tim_, &QTimer::timeout, this, &frmMain::tim_Timer);

    // Design size, centred on the screen.
    const QSize design = Twips::SizeToPixels(kDesignWidth, kDesignHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, design.width(), design.height());
    setGeometry(QRect(QPoint(0, 0), design).translated(area.center() - QRect(QPoint(0, 0), design).center()));
    savedNormal_ = QRect(RoundTwips(Twips::FromPixelsX(x())), RoundTwips(Twips::FromPixelsY(y())),
                         RoundTwips(Twips::FromPixelsX(width())), RoundTwips(Twips::FromPixelsY(height())));

    Form_Load();
    Form_Resize();
    tim_.start();
}

frmMain::~frmMain() = default;

void frmMain::Form_Load() {
    setWindowTitle(QString::fromUtf8(kWindowCaption));

    backColor_ = ReadBackColor();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backColor_);
    setPalette(palette);

    imgUI0_->SetPicture(LoadSkinImage("Config", "TopBackImage"));
    imgUI0_->hide();

    picIcon_->SetPicture(QPixmap(QStringLiteral(":/icons/velquist-16.png"))
                             .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    for (int i = 0; i < 5; ++i) {
        picWinBtn_[i]->SetPicture(LoadSkinImage("Config", WinBtnKey(i, "Image")));
        if (i == 3) picWinBtn_[3]->hide();
    }
    imgLogo_->SetPicture(LoadSkinImage("Config", "Logo"));

    for (std::int16_t n = 1; n <= 2; ++n) {
        picToolBtn_[n] = MakePictureBox(this, QStringLiteral("picToolBtn%1").arg(n));
        picToolBtn_[n]->hide();
        connect(picToolBtn_[n], &PictureBox::MouseMove, this,
                [this, n](QPoint position) { picToolBtn_MouseMove(n, position); });
        connect(picToolBtn_[n], &PictureBox::MouseUp, this, [this, n] { picToolBtn_MouseUp(n); });
        connect(picToolBtn_[n], &PictureBox::Click, this, [this, n] { picToolBtn_Click(n); });
        SetTabPicture(n, "Image", "toolbox");
        picToolBtn_[n]->show();
    }

    if (hooks_ != nullptr) hooks_->TraySetup(*this);

    SelectTab(SelectedTab);

    // A window procedure recorded for an earlier main window has nothing to be put back here: the size
    // limits are plain minimum and maximum sizes of the window, which LockSize replaces on every activation,
    // so a new window never inherits a replacement and repeated activations never stack one.

    // A shortcut that cannot be made is simply missing; the load goes on.
    const std::string target = ProgramPath("\\" + ClientExeName());
    CreateShellLink(1, kLinkName, target);
    CreateShellLink(4, kLinkName, target);
}

void frmMain::Form_Resize() {
    MainLayoutSizes sizes;
    for (int i = 0; i < 5; ++i) sizes.winBtnWidth[i] = WidthTwips(*picWinBtn_[i]);
    sizes.logoWidth = WidthTwips(*imgLogo_);
    sizes.tabWidth = {WidthTwips(*picToolBtn_[1]), WidthTwips(*picToolBtn_[2])};
    const MainLayout layout =
        ComputeMainLayout(Twips::FromPixelsX(width()), Twips::FromPixelsY(height()), sizes);

    if (layout.web) web_->Move(layout.web->left, layout.web->top, layout.web->width, layout.web->height);
    picIcon_->move(Twips::PointToPixels(layout.icon.left, layout.icon.top));
    for (int i = 4; i >= 0; --i) {
        picWinBtn_[i]->move(Twips::PointToPixels(layout.winBtn[i].left, layout.winBtn[i].top));
    }
    imgLogo_->move(Twips::PointToPixels(layout.logo.left, layout.logo.top));
    for (int n = 1; n <= 2; ++n) {
        picToolBtn_[n]->move(Twips::PointToPixels(layout.tab[n - 1].left, layout.tab[n - 1].top));
        picToolBtn_[n]->setVisible(layout.tabVisible[n - 1]);
    }
}

void frmMain::resizeEvent(QResizeEvent*) { Form_Resize(); }

void frmMain::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backColor_);

    // The tile, drawn from the left edge across the whole width (the last copy cut off at the edge).
    const QPixmap& tile = imgUI0_->picture();
    if (!tile.isNull()) {
        for (const std::int64_t x : TilePositions(WidthTwips(*imgUI0_), Twips::FromPixelsX(width()))) {
            painter.drawPixmap(Twips::ToPixelsX(static_cast<double>(x)), 0, tile);
        }
    }

    const TwipPoint at = TitlePosition(Twips::FromPixelsX(picIcon_->x()), WidthTwips(*picIcon_));
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    const QPoint origin = Twips::PointToPixels(at.left, at.top);
    painter.drawText(QRect(origin, QSize(std::max(0, width() - origin.x()), height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(TitleText()));
}

void frmMain::Form_MouseMove(QPoint position) {
    setCursor(CursorOf(PointerShapeAt(Twips::FromPixelsX(position.x()), Twips::FromPixelsY(position.y()),
                                      Twips::FromPixelsX(width()), Twips::FromPixelsY(height()))));
}

void frmMain::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pointer = event->globalPosition().toPoint();
    if (drag_.phase == DragPhase::Pressed) {
        if (event->buttons() == Qt::NoButton) {
            drag_.phase = DragPhase::None;
        } else if ((pointer - drag_.startPointer).manhattanLength() >= kDragStart) {
            StartFrameDrag();
            if (drag_.phase == DragPhase::None) return;  // the window manager has it from here
        }
    }
    if (drag_.phase == DragPhase::Manual) {
        FollowPointer(pointer);
        return;
    }
    if (drag_.phase == DragPhase::None) Form_MouseMove(event->position().toPoint());
}

void frmMain::FollowPointer(QPoint pointer) {
    const QPoint delta = pointer - drag_.startPointer;
    const QRect& s = drag_.startGeometry;
    const PixelRect r = DragGeometry(drag_.code, {s.x(), s.y(), s.width(), s.height()}, delta.x(), delta.y(),
                                     minimumWidth(), minimumHeight(), maximumWidth(), maximumHeight());
    setGeometry(r.left, r.top, r.width, r.height);
}

void frmMain::mousePressEvent(QMouseEvent* event) { Form_MouseDown(event); }

// Every mouse button moves or sizes the window alike: the press picks the edge or corner (or the whole
// window), and the move or resize begins as soon as the pointer moves with the button held. Until then
// the pointer stays with the window, so that clicks and double-clicks on the surface reach it.
void frmMain::Form_MouseDown(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    drag_.phase = DragPhase::Pressed;
    drag_.code = HitTestAt(Twips::FromPixelsX(p.x()), Twips::FromPixelsY(p.y()), Twips::FromPixelsX(width()),
                           Twips::FromPixelsY(height()));
    drag_.startPointer = event->globalPosition().toPoint();
    drag_.startGeometry = geometry();
}

// The window manager runs the move or resize where it can; where it will not, the window follows the
// mouse itself, from the point of the press, until the button is released.
void frmMain::StartFrameDrag() {
    QWindow* window = windowHandle();
    bool started = false;
    if (window != nullptr) {
        started = drag_.code == HitCode::Caption ? window->startSystemMove()
                                                 : window->startSystemResize(EdgesOf(drag_.code));
    }
    drag_.phase = started ? DragPhase::None : DragPhase::Manual;
}

void frmMain::mouseReleaseEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) drag_.phase = DragPhase::None;
}

void frmMain::mouseDoubleClickEvent(QMouseEvent*) { Form_DblClick(); }

void frmMain::Form_DblClick() {
    drag_.phase = DragPhase::None;
    SetWindowsStatus(status_ == 0 ? 1 : 0);
}

void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
    QWidget::changeEvent(event);
}

void frmMain::showEvent(QShowEvent* event) {
    // Also at showing: a window manager that never activates the window still gets the limits.
    Form_Activate();
    QWidget::showEvent(event);
}

void frmMain::Form_Activate() {
    LockSize(*this, static_cast<std::int32_t>(kDesignWidth) / 15,
             static_cast<std::int32_t>(kDesignHeight) / 15, 0, 0);
}

void frmMain::SetWindowsStatus(std::int32_t lStatus) {
    if (lStatus == 1) {
        savedNormal_ =
            QRect(RoundTwips(Twips::FromPixelsX(x())), RoundTwips(Twips::FromPixelsY(y())),
                  RoundTwips(Twips::FromPixelsX(width())), RoundTwips(Twips::FromPixelsY(height())));
        picWinBtn_[2]->hide();
        picWinBtn_[3]->show();
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect whole = screen->geometry();
            const double w = Twips::FromPixelsX(whole.width());
            const double h = Twips::FromPixelsY(whole.height()) - GetTaskbarHeight(screen);
            setGeometry(whole.x(), whole.y(), Twips::ToPixelsX(w), Twips::ToPixelsY(h));
        }
    } else if (lStatus == 0) {
        picWinBtn_[3]->hide();
        picWinBtn_[2]->show();
        setGeometry(
            Twips::ToPixels(savedNormal_.x(), savedNormal_.y(), savedNormal_.width(), savedNormal_.height()));
    }
    status_ = lStatus;
}

std::int32_t frmMain::Status() const { return status_; }

WebBrowser& frmMain::web() { return *web_; }

QColor frmMain::BackColor() const { return backColor_; }

void frmMain::ShowFromTray() {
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

void frmMain::HideToTray() {
    const bool trayAvailable = g_trayAvailableForTesting.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (trayAvailable) {
        hide();
    } else {
        showMinimized();
    }
}

void frmMain::SetTrayAvailableForTesting(std::optional<bool> available) {
    g_trayAvailableForTesting = available;
}

bool frmMain::IsOver(const QWidget& control, QPoint position) {
    const double x = Twips::FromPixelsX(position.x());
    const double y = Twips::FromPixelsY(position.y());
    return x >= 0 && x <= WidthTwips(control) && y >= 0 && y <= Twips::FromPixelsY(control.height());
}

void frmMain::picWinBtn_MouseMove(int index, QPoint position) {
    PictureBox& button = *picWinBtn_[index];
    button.setCursor(Qt::ArrowCursor);
    const bool over = IsOver(button, position);
    button.SetPicture(LoadSkinImage("Config", WinBtnKey(index, over ? "HoverImage" : "Image")));
    if (over) {
        button.SetCapture();
    } else {
        button.ReleaseCapture();
    }
}

void frmMain::picWinBtn_MouseDown(int index) {
    picWinBtn_[index]->SetPicture(LoadSkinImage("Config", WinBtnKey(index, "ClickImage")));
}

void frmMain::picWinBtn_MouseUp(int index) {
    picWinBtn_[index]->SetPicture(LoadSkinImage("Config", WinBtnKey(index, "HoverImage")));
}

void frmMain::picWinBtn_Click(int index) {
    switch (index) {
        case 0:
            if (hooks_ != nullptr) hooks_->PopupMainMenuFromButton();
            break;
        case 1:
            HideToTray();
            break;
        case 2:
            SetWindowsStatus(1);
            break;
        case 3:
            SetWindowsStatus(0);
            break;
        case 4:
            if (hooks_ != nullptr) hooks_->CloseButton();
            break;
        default:
            break;
    }
}

void frmMain::SetTabPicture(std::int16_t n, const char* state, const char* section) {
    picToolBtn_[n]->SetPicture(LoadSkinImage(section, TabKey(n, state)));
}

void frmMain::picToolBtn_MouseMove(std::int16_t n, QPoint position) {
    PictureBox& tab = *picToolBtn_[n];
    tab.setCursor(Qt::ArrowCursor);
    if (n == SelectedTab) return;
    const bool over = IsOver(tab, position);
    SetTabPicture(n, over ? "HoverImage" : "Image", "ToolBox");
    if (over) {
        tab.SetCapture();
    } else {
        tab.ReleaseCapture();
    }
}

void frmMain::picToolBtn_MouseUp(std::int16_t n) { SetTabPicture(n, "HoverImage", "ToolBox"); }

void frmMain::picToolBtn_Click(std::int16_t n) { SelectTab(n); }

void frmMain::SelectTab(std::int16_t n) {
    const QString base = QString::fromUtf8(build::kPortalBase);
    if (n == 1) web_->Navigate2(base + QStringLiteral("/vlq_client.php"));
    if (n == 2) web_->Navigate2(base + QStringLiteral("/comlist_client.php"));
    SelectedTab = n;
    for (std::int16_t t = 1; t <= 2; ++t)
        SetTabPicture(t, t == SelectedTab ? "ClickImage" : "Image", "ToolBox");
}

void frmMain::tim_Timer() {
    tim_.stop();
    if (hooks_ != nullptr) hooks_->OpenNotification();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    tim_.stop();  // the pop-up must not open after the window is gone
    if (hooks_ != nullptr) hooks_->Unload();
}

}  // namespace velquist
