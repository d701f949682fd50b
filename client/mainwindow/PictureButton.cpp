#include "PictureButton.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include "AccessibleControl.h"
#include "FocusMark.h"
#include "SkinImage.h"
#include "Twips.h"

namespace velquist {

namespace {

const char* KeySuffix(PictureButton::Look look) {
    switch (look) {
        case PictureButton::Look::Hover:
            return "HoverImage";
        case PictureButton::Look::Pressed:
            return "ClickImage";
        case PictureButton::Look::Normal:
            break;
    }
    return "Image";
}

}  // namespace

PictureButton::PictureButton(QWidget* parent, const QString& objectName, std::string section,
                             std::string keyStem)
    : PictureBox(parent), section_(std::move(section)), keyStem_(std::move(keyStem)) {
    setObjectName(objectName);
    setCursor(Qt::ArrowCursor);
    AccessibleControl::install();
    setProperty("accessibleRole", static_cast<int>(QAccessible::PushButton));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &PictureBox::mouseMoved, this, &PictureButton::onMouseMoved);
    connect(this, &PictureBox::pressed, this, [this] {
        if (showsPressedLook()) showLook(Look::Pressed);
    });
    connect(this, &PictureBox::released, this, [this] { showLook(Look::Hover); });
}

void PictureButton::showLook(Look look) { showLook(look, section_); }

void PictureButton::showLook(Look look, const std::string& section) {
    setPicture(loadSkinImage(section, keyStem_ + KeySuffix(look)));
}

bool PictureButton::isOver(const QWidget& control, QPoint position) {
    const double x = Twips::FromPixelsX(position.x());
    const double y = Twips::FromPixelsY(position.y());
    return x >= 0 && x <= Twips::FromPixelsX(control.width()) && y >= 0 &&
           y <= Twips::FromPixelsY(control.height());
}

void PictureButton::click() { emit clicked(); }

void PictureButton::paintEvent(QPaintEvent* event) {
    PictureBox::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    FocusMark::draw(painter, *this, picture());
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    if (FocusMark::isActivationKey(*event)) {
        click();
        return;
    }
    PictureBox::keyPressEvent(event);
}

void PictureButton::onMouseMoved(QPoint position) {
    setCursor(Qt::ArrowCursor);
    if (!followsPointer()) return;
    const bool over = isOver(*this, position);
    showLook(over ? Look::Hover : Look::Normal);
    if (over) {
        setCapture();
    } else {
        releaseCapture();
    }
}

}  // namespace velquist
