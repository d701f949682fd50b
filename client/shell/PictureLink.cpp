#include "PictureLink.h"

#include <QKeyEvent>
#include <QPainter>

#include "AccessibleControl.h"
#include "FocusMark.h"

namespace velquist {

PictureLink::PictureLink(QWidget* parent, QAccessible::Role role) : QLabel(parent) {
    AccessibleControl::install();
    setProperty("accessibleRole", static_cast<int>(role));
    setFocusPolicy(Qt::TabFocus);
}

void PictureLink::click() { emit activated(); }

void PictureLink::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    FocusMark::draw(painter, *this, pixmap());
}

void PictureLink::keyPressEvent(QKeyEvent* event) {
    if (FocusMark::isActivationKey(*event)) {
        click();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace velquist
