/*
 * Draws every asset picture into a new transparent image of its final size and returns it, leaving
 * saving and file names to the caller; SkinIni names the files the skin expects. A picture that
 * sits on a gradient first repaints its rows with the colour of the rows it will cover, passing
 * its own top offset as FillRows' first row (0 for the window buttons, kLogoTop for the logo and
 * tabs, 7 for the pop-up close, 1 and 278 in the About window), so its edges disappear. Those
 * offsets and sizes must stay in step with where the windows place each picture.
 */
#include "Pictures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "Palette.h"

namespace skingen {

namespace {

constexpr int kButtonWidth = 28;
constexpr int kButtonHeight = 22;
constexpr int kLogoTop = 25;  // the logo and the tabs stand 375 twips below the window's top
constexpr int kTabWidth = 100;
// Only the lowest 32 rows of a tab image hold the tab shape; the rows above show the bar.
constexpr int kTabShapeHeight = 32;
constexpr int kAdBandHeight = 25;     // the pop-up's browser starts 375 twips down
constexpr int kAboutBandHeight = 26;  // room for the bold title label at 72 twips

// Text drawn so that its box is centred on the point.
void DrawCentredText(QPainter& p, const QPointF& centre, const QString& text) {
    const QFontMetricsF fm(p.font());
    const double w = fm.horizontalAdvance(text);
    // The baseline goes (ascent − descent) / 2 below the point, which centres the glyph box
    // vertically; ascent 20 and descent 5 would put it 7.5 below.
    p.drawText(QPointF(centre.x() - w / 2, centre.y() + (fm.ascent() - fm.descent()) / 2), text);
}

// Open outline: up the left side, round the two top corners with quadratic curves, then down the
// right side, with no bottom edge. Filling closes it implicitly, while stroking leaves the bottom
// undrawn.
QPainterPath TopRoundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    return path;
}

}  // namespace

QImage TopTile() {
    // Each row holds a single colour, so the 8-pixel tile looks the same however often it is
    // repeated sideways.
    QImage image = NewImage(8, kBarHeight);
    FillRows(image, 0, BarColor);
    return image;
}

QImage WindowButton(Glyph glyph, State state) {
    QImage image = NewImage(kButtonWidth, kButtonHeight);
    // Rows 0 to 21 of the bar, matching a button whose top lies on the bar's top edge.
    FillRows(image, 0, BarColor);
    QPainter p(&image);
    Prepare(p);
    const QRectF all(0, 0, kButtonWidth, kButtonHeight);
    const bool close = glyph == Glyph::Close;
    QColor ink(255, 255, 255, 215);
    if (state == State::Hover) {
        // The close button turns red on hover and a darker red when pressed; the other buttons get
        // a translucent white or dark veil.
        p.fillRect(all, close ? kCloseRed : QColor(255, 255, 255, 48));
        ink = Qt::white;
    } else if (state == State::Pressed) {
        p.fillRect(all, close ? kCloseRedDark : QColor(0, 20, 60, 70));
        ink = QColor(255, 255, 255, 235);
    }
    // When pressed, the glyph moves one pixel down.
    const QRectF glyphRect = state == State::Pressed ? all.translated(0, 1) : all;
    DrawGlyph(p, glyph, glyphRect, ink);
    return image;
}

QImage Logo() {
    QImage image = NewImage(180, 44);
    // Starting at kLogoTop (25) makes the logo's row 0 match bar row 25.
    FillRows(image, kLogoTop, BarColor);
    QPainter p(&image);
    Prepare(p);
    const QString name = QStringLiteral("Orrinda");
    const QString tagline = QStringLiteral("企业会员门户");
    const QFont nameFont = LatinFont(25, true);
    QFont tagFont = CjkFont(11);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    const double right = 176;
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
    // The letter spacing is added after every character, the last one included, so one 2.2 is
    // taken off to right-align the visible text at x = 176.
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tagline) - 2.2;
    // Left edge of the wider of the two lines; the 34-pixel emblem goes 6 pixels to the left of
    // it, from blockLeft − 40 to blockLeft − 6.
    const double blockLeft = right - std::max(nameWidth, tagWidth);

    // Faint shadow under the word mark so it stays crisp on the lighter top of the bar.
    p.setFont(nameFont);
    // Shadow copy one pixel right and down, drawn first so the white word mark covers most of it.
    p.setPen(QColor(0, 30, 80, 60));
    p.drawText(QPointF(right - nameWidth + 1, 25), name);
    p.setPen(Qt::white);
    p.drawText(QPointF(right - nameWidth, 24), name);
    p.setFont(tagFont);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QPointF(right - tagWidth, 39), tagline);

    DrawEmblem(p, QRectF(blockLeft - 40, 5, 34, 34), Qt::white, kAccent);
    return image;
}

QImage PortalTab(int tab, State state) {
    // 90 − 25 = 65 rows: the tab image reaches from bar row 25 to the bottom of the bar.
    const int height = kBarHeight - kLogoTop;
    QImage image = NewImage(kTabWidth, height);
    FillRows(image, kLogoTop, BarColor);
    QPainter p(&image);
    Prepare(p);
    // Top at 33.5 and 33 rows tall, the shape ends at 66.5, past the image's last row, so its open
    // bottom falls outside the picture; the half-pixel offsets put the 1-pixel outline on pixel
    // centres.
    const QRectF shape(0.5, height - kTabShapeHeight + 0.5, kTabWidth - 1, kTabShapeHeight + 1);
    const QPainterPath path = TopRoundedRect(shape, 5);
    QColor ink;
    if (state == State::Pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(path);
        ink = kBrandDark;
    } else {
        QLinearGradient g(shape.topLeft(), shape.bottomLeft());
        // Hover doubles the veil: alpha 100 to 80 from top to bottom instead of 60 to 40.
        const int a = state == State::Hover ? 80 : 40;
        g.setColorAt(0.0, QColor(255, 255, 255, a + 20));
        g.setColorAt(1.0, QColor(255, 255, 255, a));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, state == State::Hover ? 150 : 90), 1.0));
        p.drawPath(path);
        ink = state == State::Hover ? QColor(Qt::white) : QColor(255, 255, 255, 230);
    }
    // Tab 1 takes the first caption and the house; any other number takes the second caption and
    // the list.
    const QString caption = tab == 1 ? QStringLiteral("会员首页") : QStringLiteral("企业名录");
    const QFont font = CjkFont(14, state == State::Pressed);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(caption);
    const double iconSize = 13;
    const double gap = 6;
    // Icon, 6-pixel gap and caption are centred as one block; a caption measuring 56 pixels gives
    // left = (100 − 75) / 2 = 12.5.
    const double left = (kTabWidth - (iconSize + gap + textWidth)) / 2;
    const double midY = shape.top() + kTabShapeHeight / 2.0;
    const QRectF iconBox(left, midY - iconSize / 2, iconSize, iconSize);
    if (tab == 1)
        DrawHouse(p, iconBox, ink);
    else
        DrawList(p, iconBox.adjusted(0, 1, 0, -1), ink);
    p.setFont(font);
    p.setPen(ink);
    const QFontMetricsF fm(font);
    p.drawText(QPointF(left + iconSize + gap, midY + (fm.ascent() - fm.descent()) / 2), caption);
    return image;
}

QString SkinIni() {
    QString ini;
    // Every line ends in CR LF.
    ini += QStringLiteral("[Config]\r\n");
    // backcolor is the colour of the bar's last row, 89, packed with red in the low byte.
    ini += QStringLiteral("backcolor=%1\r\n").arg(WindowsColorValue(BarColor(kBarHeight - 1)));
    ini += QStringLiteral("TopBackImage=top.png\r\nLogo=logo.png\r\n");
    // Each pair is the skin key and the file stem main saves under; Click images are the _down
    // files, and Normal is the restore button.
    const char* stems[][2] = {
        {"Menu", "menu"}, {"Min", "min"}, {"Max", "max"}, {"Normal", "normal"}, {"Close", "close"}};
    for (const auto& s : stems) {
        const QString key = QString::fromLatin1(s[0]);
        const QString file = QString::fromLatin1(s[1]);
        ini += QStringLiteral("%1Image=%2.png\r\n").arg(key, file);
        ini += QStringLiteral("%1HoverImage=%2_hover.png\r\n").arg(key, file);
        ini += QStringLiteral("%1ClickImage=%2_down.png\r\n").arg(key, file);
    }
    ini += QStringLiteral("[ToolBox]\r\n");
    // Tabs 1 and 2, whose Click image is the _sel file.
    for (int n = 1; n <= 2; ++n) {
        ini += QStringLiteral("Command%1Image=tab%1.png\r\n").arg(n);
        ini += QStringLiteral("Command%1HoverImage=tab%1_hover.png\r\n").arg(n);
        ini += QStringLiteral("Command%1ClickImage=tab%1_sel.png\r\n").arg(n);
    }
    return ini;
}

QImage TrayIcon() {
    QImage image = NewImage(16, 16);
    QPainter p(&image);
    Prepare(p);
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0.0, kBrandLight);
    g.setColorAt(1.0, kBrandDeep);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    p.setBrush(g);
    // A 15-pixel circle inset half a pixel, so its 1-pixel white rim lies on pixel centres inside
    // the 16 × 16 image.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    DrawEmblem(p, QRectF(2.5, 2.5, 11, 11), Qt::white, kAccent);
    return image;
}

QImage UpdateIcon(int size) {
    QImage image = NewImage(size, size);
    QPainter p(&image);
    Prepare(p);
    const QRectF tile = IconTileRect(size);
    // Corner radius is 22% of the tile's width at every size.
    const double radius = tile.width() * 0.22;
    DrawIconTile(p, tile, radius, kUpdateLight, kUpdateDark, size >= 32);
    // At 16 pixels or less the margin is a fixed 2 pixels, otherwise 18% of the tile; the arrows'
    // pen is at least 1.5, and 256 gives 256 × 0.085 = 21.76.
    const double m = size <= 16 ? 2.0 : tile.width() * 0.18;
    DrawRefresh(p, tile.adjusted(m, m, -m, -m), Qt::white, std::max(1.5, size * 0.085));
    return image;
}

QImage QuitPicture() {
    QImage image = NewImage(48, 48);
    QPainter p(&image);
    Prepare(p);
    // The gradient pads its first stop inward, so the shadow is an even alpha 50 out to 85% of the
    // radius and fades to nothing at 23; centred 2 pixels below the button, it shows only around
    // and under it.
    QRadialGradient shadow(QPointF(24, 26), 23);
    shadow.setColorAt(0.85, QColor(0, 0, 0, 50));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(24, 26), 23, 23);
    QLinearGradient g(0, 3, 0, 45);
    g.setColorAt(0.0, kBrandLight);
    g.setColorAt(1.0, kBrandDeep);
    p.setBrush(g);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    p.drawEllipse(QPointF(24, 24), 20.5, 20.5);
    // The gloss covers only the upper half and fades out by row 24.
    QLinearGradient gloss(0, 4, 0, 24);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 80));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawEllipse(QRectF(9, 5, 30, 19));
    p.setFont(LatinFont(28, true));
    p.setPen(Qt::white);
    DrawCentredText(p, QPointF(24.5, 24.5), QStringLiteral("?"));
    return image;
}

QImage PopupBackground() {
    QImage image = NewImage(312, 232);
    // Rows 0 to 24 take the band gradient, the rest the pale body colour.
    FillRows(image, 0, [](int y) {
        return y < kAdBandHeight ? BandColor(y, kAdBandHeight) : QColor(0xf4, 0xf8, 0xfc);
    });
    QPainter p(&image);
    Prepare(p);
    // A light sweep across the right of the band, behind the close picture.
    QLinearGradient sweep(150, 0, 312, 0);
    sweep.setColorAt(0.0, QColor(255, 255, 255, 0));
    sweep.setColorAt(1.0, QColor(255, 255, 255, 28));
    // Rows 1 to 24 from x = 150 to the right edge, alpha rising from 0 to 28; row 0 keeps its
    // highlight.
    p.fillRect(QRectF(150, 1, 162, kAdBandHeight - 1), sweep);
    // Row 24, the band's last, becomes a dark separator line.
    p.fillRect(QRectF(0, kAdBandHeight - 1, 312, 1), kBrandDeep);
    p.setPen(QPen(kBrandDeep, 1.0));
    p.setBrush(Qt::NoBrush);
    // With anti-aliasing off, drawRect(0, 0, 311, 231) with a 1-pixel pen fills exactly the
    // outermost pixels of the 312 × 232 image.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, 311, 231);
    return image;
}

QImage PopupClose() {
    QImage image = NewImage(13, 11);
    // Sits at 296, 7 on the band, under the sweep: repaint the same.
    FillRows(image, 7, [](int y) {
        QColor c = BandColor(y, kAdBandHeight);
        // Matches the sweep at the image's centre column, x = 296 + 6 = 302: alpha 28/255 × (302 −
        // 150)/162 ≈ 0.103, and each band row is blended that far towards white, as painting white
        // at that alpha would.
        const double t = 28.0 / 255.0 * (296.0 + 6 - 150) / 162;
        return QColor::fromRgbF(c.redF() + (1 - c.redF()) * t, c.greenF() + (1 - c.greenF()) * t,
                                c.blueF() + (1 - c.blueF()) * t);
    });
    QPainter p(&image);
    Prepare(p);
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 2.5), QPointF(9.5, 8.5));
    p.drawLine(QPointF(3.5, 8.5), QPointF(9.5, 2.5));
    return image;
}

QImage AboutBackground() {
    QImage image = NewImage(422, 311);
    FillRows(image, 0,
             [](int y) { return y < kAboutBandHeight ? BandColor(y, kAboutBandHeight) : AboutBodyColor(y); });
    QPainter p(&image);
    Prepare(p);

    // Brand block between the title band and the labels.
    p.drawImage(QPointF(20, 42), ProgramIcon(48));
    p.setFont(LatinFont(26, true));
    p.setPen(kBrandDark);
    p.drawText(QPointF(80, 66), QStringLiteral("Orrinda"));
    p.setFont(CjkFont(12));
    p.setPen(kMuted);
    p.drawText(QPointF(81, 86), QStringLiteral("企业会员门户客户端 · 随时掌握企业动态"));

    // Large faint emblem on the right as a watermark.
    QColor faint = kBrand;
    faint.setAlpha(26);
    DrawEmblem(p, QRectF(318, 32, 78, 78), faint, faint);

    p.setRenderHint(QPainter::Antialiasing, false);
    // A border-coloured line over a white one at rows 104 and 105, drawn without anti-aliasing so
    // each stays one sharp pixel.
    p.fillRect(QRectF(8, 104, 406, 1), kPanelBorder);
    p.fillRect(QRectF(8, 105, 406, 1), Qt::white);

    // Panel behind the agreement text.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kPanelBorder, 1.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5.5, 171.5, 410, 97), 3, 3);

    p.setFont(CjkFont(11));
    p.setPen(kMuted);
    p.drawText(QPointF(10, 294), QStringLiteral("版权所有 © Zantelle  保留所有权利"));

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kBrandDeep, 1.0));
    p.setBrush(Qt::NoBrush);
    // Frame on the outermost pixels of the 422 × 311 image, as for the pop-up.
    p.drawRect(0, 0, 421, 310);
    return image;
}

QImage AboutClose() {
    QImage image = NewImage(45, 16);
    // Band rows start at 1, the window row where this picture's top sits.
    FillRows(image, 1, [](int y) { return BandColor(y, kAboutBandHeight); });
    QPainter p(&image);
    Prepare(p);
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0.0, kCloseRed.lighter(112));
    g.setColorAt(1.0, kCloseRedDark);
    p.setBrush(g);
    p.setPen(QPen(QColor(120, 20, 20, 160), 1.0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 44, 14.5), 3, 3);
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The cross spans x 19 to 26, centred on 22.5, the middle of the 45-pixel width.
    p.drawLine(QPointF(19, 4.5), QPointF(26, 11.5));
    p.drawLine(QPointF(19, 11.5), QPointF(26, 4.5));
    return image;
}

QImage AboutOk() {
    QImage image = NewImage(73, 23);
    // Body rows start at 278, the window row where the button's top sits; that is below the 26-row
    // band, so only the body colour applies.
    FillRows(image, 278, AboutBodyColor);
    QPainter p(&image);
    Prepare(p);
    QLinearGradient g(0, 0, 0, 23);
    g.setColorAt(0.0, kBrandLight);
    g.setColorAt(1.0, kBrand);
    p.setBrush(g);
    p.setPen(QPen(kBrandDark, 1.0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 72, 22), 3, 3);
    p.setFont(CjkFont(13));
    p.setPen(Qt::white);
    DrawCentredText(p, QPointF(36.5, 11.5), QStringLiteral("确定"));
    return image;
}

QImage UpdateBanner() {
    QImage image = NewImage(136, 255);
    QPainter p(&image);
    Prepare(p);
    // The gradient axis leans 60 pixels right over the full height, which gives a diagonal shade.
    QLinearGradient g(0, 0, 60, 255);
    g.setColorAt(0.0, kBrandLight);
    g.setColorAt(1.0, kBrandDeep);
    p.fillRect(image.rect(), g);
    // Overlapping translucent discs for depth.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(120, 40), 70, 70);
    p.drawEllipse(QPointF(10, 230), 80, 80);
    p.setBrush(QColor(255, 255, 255, 12));
    p.drawEllipse(QPointF(130, 210), 50, 50);

    p.drawImage(QPointF(40, 26), ProgramIcon(56));
    p.setFont(LatinFont(20, true));
    p.setPen(Qt::white);
    // The texts are centred on x = 68, the middle of the 136-pixel banner.
    DrawCentredText(p, QPointF(68, 108), QStringLiteral("Orrinda"));
    p.setFont(CjkFont(14));
    p.setPen(QColor(255, 255, 255, 225));
    DrawCentredText(p, QPointF(68, 132), QStringLiteral("在线升级"));
    p.fillRect(QRectF(48, 146, 40, 2), kAccent);

    DrawRefresh(p, QRectF(38, 170, 60, 60), QColor(255, 255, 255, 60), 5);
    // Thin edge towards the wizard's pages.
    p.fillRect(QRectF(135, 0, 1, 255), QColor(0, 0, 0, 40));
    return image;
}

// The order of these sizes is the order of the images in each .ico file and of the hicolor folders
// main writes.
QList<int> IcoSizes() { return {16, 24, 32, 48, 64, 128, 256}; }

}  // namespace skingen
