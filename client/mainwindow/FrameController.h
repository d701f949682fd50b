#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "BorderlessFrame.h"

class QMouseEvent;
class QWidget;

namespace velquist {

// Drives the frame of a borderless window from the events of its surface: the pointer shape over the edge
// zones, moving and resizing (by the window manager where it will, otherwise by following the pointer),
// maximizing above a bottom taskbar and restoring on a double-click, and the size limits. Attached to the
// window as an event filter; the window's children keep their own events.
class FrameController : public QObject {
    Q_OBJECT
public:
    // Takes the window's current geometry as the one a restore returns to until the first maximize.
    // minimumSize is in pixels; the maximum is the screen's size.
    FrameController(QWidget& window, QSize minimumSize);

    // Covers the screen above a bottom taskbar, saving the geometry the window had.
    void maximizeAboveTaskbar();
    // Returns to the geometry saved at the last maximizeAboveTaskbar.
    void restoreSavedGeometry();
    bool isMaximizedAboveTaskbar() const { return maximized_; }

signals:
    // Emitted before the window takes its new geometry.
    void maximizedChanged(bool maximized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPointerShape(QPoint position);
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void startFrameDrag();
    void followPointer(QPoint pointer);
    void toggleMaximized();
    void applySizeLimits();

    QWidget& window_;
    QSize minimumSize_;
    bool maximized_ = false;
    QRect savedNormal_;  // left, top, width, height in twips

    // A press on the surface waits for the pointer to move (Pressed); then the window manager takes the
    // move or resize, or the window carries it out itself (Manual).
    enum class DragPhase { None, Pressed, Manual };
    struct FrameDrag {
        DragPhase phase = DragPhase::None;
        HitCode code = HitCode::Caption;
        QPoint startPointer;
        QRect startGeometry;
    } drag_;
};

}  // namespace velquist
