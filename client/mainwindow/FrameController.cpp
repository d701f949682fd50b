#include "FrameController.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include "SizeLimits.h"
#include "Taskbar.h"
#include "Twips.h"

namespace velquist {

namespace {

// Pixels the pointer moves with a button held before a press on the surface becomes a move or resize.
constexpr int kDragStart = 3;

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

Qt::Edges qtEdgesOf(HitCode code) {
    const FrameEdges frame = edgesOf(code);
    Qt::Edges edges;
    if (frame.left) edges |= Qt::LeftEdge;
    if (frame.top) edges |= Qt::TopEdge;
    if (frame.right) edges |= Qt::RightEdge;
    if (frame.bottom) edges |= Qt::BottomEdge;
    return edges;
}

int roundTwips(double twips) { return static_cast<int>(std::lround(twips)); }

QRect geometryInTwips(const QWidget& w) {
    return QRect(roundTwips(Twips::FromPixelsX(w.x())), roundTwips(Twips::FromPixelsY(w.y())),
                 roundTwips(Twips::FromPixelsX(w.width())), roundTwips(Twips::FromPixelsY(w.height())));
}

}  // namespace

FrameController::FrameController(QWidget& window, QSize minimumSize)
    : QObject(&window), window_(window), minimumSize_(minimumSize), savedNormal_(geometryInTwips(window)) {
    window_.installEventFilter(this);
}

bool FrameController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            press(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            move(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) drag_.phase = DragPhase::None;
            return true;
        case QEvent::MouseButtonDblClick:
            drag_.phase = DragPhase::None;
            toggleMaximized();
            return true;
        case QEvent::ActivationChange:
            if (window_.isActiveWindow()) applySizeLimits();
            break;
        case QEvent::Show:
            // Also at showing: a window manager that never activates the window still gets the limits.
            applySizeLimits();
            break;
        default:
            break;
    }
    return false;
}

void FrameController::showPointerShape(QPoint position) {
    window_.setCursor(
        cursorOf(pointerShapeAt(Twips::FromPixelsX(position.x()), Twips::FromPixelsY(position.y()),
                                Twips::FromPixelsX(window_.width()), Twips::FromPixelsY(window_.height()))));
}

void FrameController::move(QMouseEvent* event) {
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

void FrameController::followPointer(QPoint pointer) {
    const QPoint delta = pointer - drag_.startPointer;
    const QRect& s = drag_.startGeometry;
    const PixelRect r = dragGeometry(drag_.code, {s.x(), s.y(), s.width(), s.height()}, delta.x(), delta.y(),
                                     window_.minimumWidth(), window_.minimumHeight(), window_.maximumWidth(),
                                     window_.maximumHeight());
    window_.setGeometry(r.left, r.top, r.width, r.height);
}

// Every mouse button moves or sizes the window alike: the press picks the edge or corner (or the whole
// window), and the move or resize begins as soon as the pointer moves with the button held. Until then
// the pointer stays with the window, so that clicks and double-clicks on the surface reach it.
void FrameController::press(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    drag_.phase = DragPhase::Pressed;
    drag_.code = hitTestAt(Twips::FromPixelsX(p.x()), Twips::FromPixelsY(p.y()),
                           Twips::FromPixelsX(window_.width()), Twips::FromPixelsY(window_.height()));
    drag_.startPointer = event->globalPosition().toPoint();
    drag_.startGeometry = window_.geometry();
}

// The window manager runs the move or resize where it can; where it will not, the window follows the
// mouse itself, from the point of the press, until the button is released.
void FrameController::startFrameDrag() {
    QWindow* window = window_.windowHandle();
    bool started = false;
    if (window != nullptr) {
        started = drag_.code == HitCode::Caption ? window->startSystemMove()
                                                 : window->startSystemResize(qtEdgesOf(drag_.code));
    }
    drag_.phase = started ? DragPhase::None : DragPhase::Manual;
}

void FrameController::toggleMaximized() {
    if (maximized_) {
        restoreSavedGeometry();
    } else {
        maximizeAboveTaskbar();
    }
}

void FrameController::applySizeLimits() {
    lockSize(window_, minimumSize_.width(), minimumSize_.height(), 0, 0);
}

void FrameController::maximizeAboveTaskbar() {
    savedNormal_ = geometryInTwips(window_);
    emit maximizedChanged(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect whole = screen->geometry();
        const double w = Twips::FromPixelsX(whole.width());
        const double h = Twips::FromPixelsY(whole.height()) - taskbarHeight(screen);
        window_.setGeometry(whole.x(), whole.y(), Twips::ToPixelsX(w), Twips::ToPixelsY(h));
    }
    maximized_ = true;
}

void FrameController::restoreSavedGeometry() {
    emit maximizedChanged(false);
    window_.setGeometry(
        Twips::ToPixels(savedNormal_.x(), savedNormal_.y(), savedNormal_.width(), savedNormal_.height()));
    maximized_ = false;
}

}  // namespace velquist
