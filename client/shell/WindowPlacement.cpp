/*
 * Helpers that place and wire up shell controls. placeTwips turns a rectangle given in twips into
 * pixels through Twips and sets it as the control's geometry. centreOnScreen centres a window on
 * the primary screen. onClick attaches a ClickFilter that turns a left-button release inside a
 * control into a call of the given function.
 */
#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include "Twips.h"

namespace velquist {

namespace {

class ClickFilter : public QObject {
public:
    // Parented to the control, so Qt deletes the filter, and the function it holds, together with
    // the control; onClick keeps no pointer to it.
    ClickFilter(QWidget* control, std::function<void()> onClick)
        : QObject(control), control_(control), onClick_(std::move(onClick)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || event->type() != QEvent::MouseButtonRelease) return false;
        auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() != Qt::LeftButton ||
            !control_->rect().contains(release->position().toPoint())) {
            return false;
        }
        onClick_();
        return true;
    }

private:
    QWidget* control_;
    std::function<void()> onClick_;
};

}  // namespace

void placeTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Twips::ToPixels(left, top, width, height));
}

void centreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        // For example, a 400×300 window on a 1920×1080 screen at the origin: the screen's centre
        // is (959, 539), and the frame's top-left lands at (760, 390).
        frame.moveCenter(screen->geometry().center());
        window.move(frame.topLeft());
    }
}

void onClick(QWidget* control, std::function<void()> onClick) {
    new ClickFilter(control, std::move(onClick));
}

}  // namespace velquist
