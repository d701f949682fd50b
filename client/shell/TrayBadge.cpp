#include "TrayBadge.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "UnreadCount.h"

namespace velquist {

QIcon iconWithBadge(const QIcon& icon, int count) {
    const QString text = unreadBadgeText(count);
    QIcon badged;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaled to the whole size: an icon with smaller pictures only would sit small in the middle.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(pixmap.rect(), icon.pixmap(QSize(side, side)));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(7, side * 9 / 16));
        painter.setFont(font);
        // At least a circle, wider for two or three characters; never wider than the icon.
        const int height = std::max(9, side * 11 / 16);
        const int width =
            std::min(side, std::max(height, QFontMetrics(font).horizontalAdvance(text) + height / 3));
        const QRectF badge(side - width, side - height, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x24, 0x1b));
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

}  // namespace velquist
