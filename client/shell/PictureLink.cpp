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
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const int key = event->key();
    if (plain && !event->isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        click();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace velquist
