#pragma once
// Drawing helpers shared by the pictures: fonts, backgrounds baked from the palette, the emblem and
// the small glyphs.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>

namespace skingen {

// Registers the CJK and Latin fonts from their installed files so the output does not depend on the
// machine's font configuration. Returns false when the CJK font is missing.
bool LoadFonts();

QFont CjkFont(double pixelSize, bool bold = false);
QFont LatinFont(double pixelSize, bool bold = false);

// A transparent image ready for anti-aliased painting.
QImage NewImage(int width, int height);

// Fills each row of the image with rowColor(firstRow + row): the picture then blends into the background
// it is placed on.
void FillRows(QImage& image, int firstRow, const std::function<QColor(int)>& rowColor);

// Sets up a painter with anti-aliasing for shapes and text.
void Prepare(QPainter& p);

// The product emblem: a ring with an accent dot, white on whatever lies below, inside the square box.
void DrawEmblem(QPainter& p, const QRectF& box, const QColor& ring, const QColor& dot);

// Where the tile of a size x size icon lies: the whole image at 16 pixels, a small margin around it above.
QRectF IconTileRect(int size);

// A rounded icon tile with a top-to-bottom gradient and, on larger sizes, a soft gloss.
void DrawIconTile(QPainter& p, const QRectF& tile, double radius, const QColor& top, const QColor& bottom,
                  bool gloss);

// The program icon's rounded tile with the emblem, drawn to fill a size x size image.
QImage ProgramIcon(int size);

// Window button glyphs, centred in the rectangle.
enum class Glyph { Menu, Minimize, Maximize, Restore, Close };
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& rect, const QColor& color);

// Tab glyphs: a house for the members' home, a list for the company list.
void DrawHouse(QPainter& p, const QRectF& box, const QColor& color);
void DrawList(QPainter& p, const QRectF& box, const QColor& color);

// Two circling arrows, the updater's sign.
void DrawRefresh(QPainter& p, const QRectF& box, const QColor& color, double penWidth);

}  // namespace skingen
