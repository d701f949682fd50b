#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace velquist {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    resize(0, 0);
}

void PictureBox::setPicture(const SkinPicture& picture) {
    setProperty("skinKey", picture.key);
    setProperty("skinImage", picture.path);
    setPicture(picture.pixmap);
}

void PictureBox::setPicture(const QPixmap& pixmap) {
    picture_ = pixmap;
    resize(picture_.isNull() ? QSize(0, 0) : picture_.deviceIndependentSize().toSize());
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event->position().toPoint()); }

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
    captured_ = true;
    emit pressed(event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool over = rect().adjusted(0, 0, 1, 1).contains(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && leftPressed_ && over;
    if (event->button() == Qt::LeftButton) leftPressed_ = false;
    // Let go by the owner and released elsewhere: the release belongs to whatever is under the pointer.
    if (!captured_ && !over) return;
    emit released(event->button());
    if (click) emit clicked();
}

// The second press of a double-click comes as a double-click, not as a press: the control keeps the mouse
// until the release, which still shows its hover picture, but there is no pressed picture and no click.
void PictureBox::mouseDoubleClickEvent(QMouseEvent*) { captured_ = true; }

void PictureBox::leaveEvent(QEvent*) {
    // While a button is down the control holds the mouse and its moves report the rest; a control that
    // is being hidden keeps the picture it last received.
    if (leftPressed_ || !isVisible()) return;
    emit mouseMoved(QPoint(-1, -1));
}

}  // namespace velquist
