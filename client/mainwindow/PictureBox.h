#pragma once
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "SkinImage.h"

namespace velquist {

// A borderless control that shows one picture at its own size: it takes the size of its picture, and a
// picture that failed to load leaves it empty at 0 x 0. It reports the pointer's movement (also the
// movement that leaves it), presses, releases and clicks; a click is a left press and a left release over
// the control. The key and path of the picture shown are kept as the properties "skinKey" and "skinImage".
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    void setPicture(const SkinPicture& picture);
    void setPicture(const QPixmap& pixmap);
    const QPixmap& picture() const { return picture_; }

    // The owner's hold on the mouse. A press gives the control the mouse; a movement handler that lets
    // it go while the button is still down means the release no longer comes here unless the pointer is
    // back over the control.
    void setCapture() { captured_ = true; }
    void releaseCapture() { captured_ = false; }

signals:
    // Pointer position relative to the control, in pixels; leaving the control reports a point outside.
    void mouseMoved(QPoint position);
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap picture_;
    bool leftPressed_ = false;
    bool captured_ = false;
};

}  // namespace velquist
