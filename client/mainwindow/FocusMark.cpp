#include "FocusMark.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace velquist::FocusMark {

int lineWidth(qreal devicePixelRatio) {
    return devicePixelRatio <= 1.0 ? 1 : static_cast<int>(std::ceil(devicePixelRatio));
}

QColor contrastColour(const QPixmap& picture) {
    if (picture.isNull()) return Qt::black;
    // One pixel averaged by the smooth scaling stands for the picture's mean colour.
    const QColor mean = picture.toImage()
                            .convertToFormat(QImage::Format_ARGB32)
                            .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .pixelColor(0, 0);
    const double luminance = 0.2126 * mean.redF() + 0.7152 * mean.greenF() + 0.0722 * mean.blueF();
    return luminance >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void draw(QPainter& painter, const QWidget& control, const QPixmap& picture) {
    const int width = lineWidth(control.devicePixelRatioF());
    const QRect area = control.rect();
    if (area.width() <= 2 * width || area.height() <= 2 * width) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen outer(control.palette().color(QPalette::Highlight), width);
    outer.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outer);
    const qreal half = width / 2.0;
    painter.drawRect(QRectF(area).adjusted(half, half, -half, -half));
    QPen inner(contrastColour(picture), width, Qt::DotLine);
    painter.setPen(inner);
    painter.drawRect(QRectF(area).adjusted(width + half, width + half, -width - half, -width - half));
    painter.restore();
}

bool isActivationKey(const QKeyEvent& event) {
    const bool plain = event.modifiers() == Qt::NoModifier || event.modifiers() == Qt::KeypadModifier;
    const int key = event.key();
    return plain && !event.isAutoRepeat() &&
           (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
}

}  // namespace velquist::FocusMark
