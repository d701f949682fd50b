#include "SeparatorLine.h"

#include <QPainter>

#include "Twips.h"

namespace updater {

SeparatorLine::SeparatorLine(double x1, double y1, double x2, QColor color, QWidget* parent)
    : QWidget(parent), color_(color) {
    const QPoint from = velquist::Twips::PointToPixels(x1, y1);
    const QPoint to = velquist::Twips::PointToPixels(x2, y1);
    setGeometry(from.x(), from.y(), to.x() - from.x() + 1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SeparatorLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

}  // namespace updater
