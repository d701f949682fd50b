/*
 * Paints the skin's artwork with QPainter: fonts, transparent canvases, row-by-row fills, the
 * program icon, and small glyphs and pictograms. The two font family names are shared state.
 * LoadFonts registers font files and may replace the CJK name, so fonts built before it use the
 * default names. ProgramIcon shows the usual order: NewImage, Prepare, IconTileRect, DrawIconTile,
 * then DrawEmblem inside a margin.
 */
#include "Painting.h"

#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "Palette.h"

namespace skingen {

namespace {

// These default names are used when LoadFonts has not run or a file could not be added. The CJK
// name is replaced by the family a loaded file reports.
QString g_cjkFamily = QStringLiteral("WenQuanYi Zen Hei");
QString g_latinFamily = QStringLiteral("DejaVu Sans");

QString AddFont(const QString& path) {
    if (!QFile::exists(path)) return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // Only the first family of the file is reported. An empty name means the file is missing or Qt
    // rejected it.
    return families.isEmpty() ? QString() : families.first();
}

QFont PixelFont(const QString& family, double pixelSize, bool bold) {
    QFont f(family);
    // Pixel sizes round to whole pixels: 12.6 becomes 13.
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

}  // namespace

bool LoadFonts() {
    const QString cjk = AddFont(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"));
    if (!cjk.isEmpty()) g_cjkFamily = cjk;
    // The DejaVu files are registered only so the fixed Latin name resolves; their reported
    // families are not kept.
    AddFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    AddFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    // True when the CJK family is known, whether it comes from the file just added or from the
    // system.
    return QFontDatabase::families().contains(g_cjkFamily);
}

QFont CjkFont(double pixelSize, bool bold) { return PixelFont(g_cjkFamily, pixelSize, bold); }

QFont LatinFont(double pixelSize, bool bold) { return PixelFont(g_latinFamily, pixelSize, bold); }

QImage NewImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to transparent.
    image.fill(Qt::transparent);
    return image;
}

void FillRows(QImage& image, int firstRow, const std::function<QColor(int)>& rowColor) {
    QPainter p(&image);
    // rowColor receives the absolute row firstRow + y, so a strip can continue a gradient begun
    // above it. With firstRow 40, a 10-row image asks for rows 40 to 49.
    for (int y = 0; y < image.height(); ++y) p.fillRect(0, y, image.width(), 1, rowColor(firstRow + y));
}

void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

void DrawEmblem(QPainter& p, const QRectF& box, const QColor& ring, const QColor& dot) {
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // For s = 32: pen = max(1.8, 4.48) = 4.48 and r = 16 - 2.24 - 1.92 = 11.84. The stroke's outer
    // edge then sits 6% of s inside the box.
    const double pen = std::max(1.8, s * 0.14);
    const double r = s * 0.5 - pen * 0.5 - s * 0.06;
    p.save();
    p.setPen(QPen(ring, pen, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The ring is open at the upper right, where the member dot sits.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 75 * 16, 300 * 16);
    // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 75° to 375° (15°), leaving a 15°–75° gap whose middle, 45°, takes the dot. y is
    // subtracted because screen y grows downward.
    const double a = 45.0 * M_PI / 180.0;
    const QPointF dc(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    // The dot grows with the pen but is at least 1.4 pixels in radius.
    const double dr = std::max(1.4, pen * 0.85);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(dc, dr, dr);
    // The centre: a solid disc, the member the ring gathers round.
    p.setBrush(ring);
    const double cr = std::max(1.0, r * 0.32);
    p.drawEllipse(c, cr, cr);
    p.restore();
}

QRectF IconTileRect(int size) {
    // Sizes of 16 and below use the whole canvas; size 48 insets 1.92 on each side, giving a 44.16
    // tile.
    const double inset = size <= 16 ? 0.0 : size * 0.04;
    return {inset, inset, size - 2 * inset, size - 2 * inset};
}

void DrawIconTile(QPainter& p, const QRectF& tile, double radius, const QColor& top, const QColor& bottom,
                  bool gloss) {
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, radius, radius);
    if (gloss) {
        // Soft gloss on the upper half.
        QLinearGradient shine(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
        shine.setColorAt(0.0, QColor(255, 255, 255, 70));
        shine.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(shine);
        p.drawRoundedRect(tile, radius, radius);
    }
}

QImage ProgramIcon(int size) {
    QImage image = NewImage(size, size);
    QPainter p(&image);
    Prepare(p);
    const QRectF tile = IconTileRect(size);
    // Larger sizes round the corners a little more, and only sizes of 32 and up get the gloss.
    const double radius = tile.width() * (size <= 16 ? 0.2 : 0.22);
    DrawIconTile(p, tile, radius, kBrandLight, kBrandDeep, size >= 32);
    // At 16 and below the emblem keeps a fixed 2-pixel margin; above that, the margin is 17% of
    // the tile.
    const double m = size <= 16 ? 2.0 : tile.width() * 0.17;
    DrawEmblem(p, tile.adjusted(m, m, -m, -m), Qt::white, kAccent);
    return image;
}

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& rect, const QColor& color) {
    p.save();
    const QPointF c = rect.center();
    // The centre is floored to whole pixels, and the bar glyphs turn antialiasing off, so their 1-
    // and 2-pixel rects fill exact pixels.
    const double cx = std::floor(c.x());
    const double cy = std::floor(c.y());
    p.setBrush(Qt::NoBrush);
    QPen pen(color, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    switch (glyph) {
        case Glyph::Menu:
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Three 2-pixel bars, 4 pixels apart, with tops at cy - 5, cy - 1 and cy + 3.
            for (int i = -1; i <= 1; ++i) p.drawRect(QRectF(cx - 5, cy + i * 4 - 1, 10, 2));
            break;
        case Glyph::Minimize:
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRect(QRectF(cx - 5, cy + 3, 10, 2));
            break;
        case Glyph::Maximize:
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRect(QRectF(cx - 5, cy - 5, 10, 2));  // heavier top edge, as a title bar
            // The sides and bottom are 1 pixel wide, framing a 10 by 10 square from cx - 5 to cx +
            // 5.
            p.drawRect(QRectF(cx - 5, cy - 3, 1, 8));
            p.drawRect(QRectF(cx + 4, cy - 3, 1, 8));
            p.drawRect(QRectF(cx - 5, cy + 4, 10, 1));
            break;
        case Glyph::Restore:
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // back window: only the parts not hidden by the front one
            p.drawRect(QRectF(cx - 2, cy - 6, 8, 2));
            p.drawRect(QRectF(cx + 5, cy - 4, 1, 6));
            p.drawRect(QRectF(cx + 3, cy + 1, 2, 1));
            p.drawRect(QRectF(cx - 2, cy - 4, 1, 1));
            // front window
            p.drawRect(QRectF(cx - 5, cy - 2, 8, 2));
            p.drawRect(QRectF(cx - 5, cy, 1, 5));
            p.drawRect(QRectF(cx + 2, cy, 1, 5));
            p.drawRect(QRectF(cx - 5, cy + 5, 8, 1));
            break;
        case Glyph::Close: {
            QPen x(color, 1.6);
            x.setCapStyle(Qt::RoundCap);
            p.setPen(x);
            const double h = 4.5;
            // The half-pixel shift puts the line ends on pixel centres, so the antialiased cross
            // stays symmetric. h = 4.5 gives a 9-pixel span.
            const QPointF m(cx + 0.5, cy + 0.5);
            p.drawLine(m + QPointF(-h, -h), m + QPointF(h, h));
            p.drawLine(m + QPointF(-h, h), m + QPointF(h, -h));
            break;
        }
    }
    p.restore();
}

void DrawHouse(QPainter& p, const QRectF& b, const QColor& color) {
    p.save();
    QPainterPath roof;
    // The roof is an open stroke down to 48% of the height; the body starts at 45%, tucking under
    // it.
    roof.moveTo(b.left(), b.top() + b.height() * 0.48);
    roof.lineTo(b.center().x(), b.top());
    roof.lineTo(b.right(), b.top() + b.height() * 0.48);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roof);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QRectF body(b.left() + b.width() * 0.18, b.top() + b.height() * 0.45, b.width() * 0.64,
                      b.height() * 0.55);
    QPainterPath house;
    house.addRect(body);
    QPainterPath door;
    door.addRect(QRectF(body.center().x() - b.width() * 0.1, body.bottom() - body.height() * 0.55,
                        b.width() * 0.2, body.height() * 0.55));
    // Subtracting the door leaves it as a hole, so the background shows through.
    p.drawPath(house.subtracted(door));
    p.restore();
}

void DrawList(QPainter& p, const QRectF& b, const QColor& color) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The height is cut into three rows. Each row gets a dot whose diameter is half the row and a
    // pill-shaped bar starting 1.8 diameters from the left, both centred vertically.
    const double row = b.height() / 3.0;
    for (int i = 0; i < 3; ++i) {
        const double y = b.top() + i * row + row * 0.25;
        const double h = row * 0.5;
        p.drawEllipse(QRectF(b.left(), y, h, h));
        p.drawRoundedRect(QRectF(b.left() + h * 1.8, y, b.width() - h * 1.8, h), h / 2, h / 2);
    }
    p.restore();
}

void DrawRefresh(QPainter& p, const QRectF& box, const QColor& color, double penWidth) {
    p.save();
    const QPointF c = box.center();
    // r leaves a full pen width to the box edge, so the stroke and the arrow heads fit.
    const double r = std::min(box.width(), box.height()) / 2 - penWidth;
    const QRectF arc(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Two arcs, each ending in an arrow head, chasing each other round the circle.
    for (int k = 0; k < 2; ++k) {
        // The arcs start at 100° and 280° and span 130°, ending at 230° and 410° (50°). That
        // leaves a 50° gap before each arc.
        const double start = 100 + 180 * k;
        const double span = 130;
        p.drawArc(arc, int(start * 16), int(span * 16));
        const double endA = (start + span) * M_PI / 180.0;
        const QPointF tip(c.x() + r * std::cos(endA), c.y() - r * std::sin(endA));
        // tangent direction of travel (counter-clockwise in screen terms)
        const QPointF dir(-std::sin(endA), -std::cos(endA));
        // normal points outward along the radius. The head's tip lies 1.1a ahead of the arc's end
        // and its base 0.2a behind, reaching a to each side, with a = 1.7 pen widths.
        const QPointF normal(std::cos(endA), -std::sin(endA));
        const double a = penWidth * 1.7;
        QPainterPath head;
        head.moveTo(tip + dir * a * 1.1);
        head.lineTo(tip - dir * a * 0.2 + normal * a);
        head.lineTo(tip - dir * a * 0.2 - normal * a);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(head);
        // The pen and brush go back to stroking for the next arc.
        p.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
    }
    p.restore();
}

}  // namespace skingen
