/*
 * Blends palette colours linearly to give the colour of each row of the top bar, the title bands
 * and the About body, and packs a colour into the skin's integer form.
 */
#include "Palette.h"

#include <algorithm>

namespace skingen {

namespace {

QColor Mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

QColor BarColor(int y) {
    y = std::clamp(y, 0, kBarHeight - 1);
    if (y == 0) return Mix(kBrandLight, Qt::white, 0.25);  // thin highlight along the top edge
    // Rows 1 to 89 run from kBrandLight to kBrandDark, so row 89 gives t = 89 / 89 = 1 and the bar
    // ends exactly on kBrandDark.
    return Mix(kBrandLight, kBrandDark, double(y) / (kBarHeight - 1));
}

QColor BandColor(int y, int bandHeight) {
    if (y <= 0) return Mix(kBrandLight, Qt::white, 0.25);
    return Mix(kBrandLight, kBrandDark, double(y) / std::max(1, bandHeight - 1));
}

QColor AboutBodyColor(int y) {
    return Mix(QColor(0xfd, 0xfe, 0xff), QColor(0xe9, 0xf0, 0xf8), (y - 26) / 285.0);
}

long WindowsColorValue(const QColor& c) {
    return long(c.red()) | long(c.green()) << 8 | long(c.blue()) << 16;
}

}  // namespace skingen
