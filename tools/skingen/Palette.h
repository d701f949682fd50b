#pragma once
// The one palette all pictures are drawn from, so the window, its pop-ups and the updater match.

#include <QColor>

namespace skingen {

// Height of the top bar tile; the browser starts right below it.
inline constexpr int kBarHeight = 90;

inline const QColor kBrandLight{0x4a, 0x96, 0xe4};
inline const QColor kBrand{0x2a, 0x72, 0xc6};
inline const QColor kBrandDark{0x1d, 0x5e, 0xab};
inline const QColor kBrandDeep{0x15, 0x48, 0x86};
inline const QColor kAccent{0xf5, 0xa6, 0x23};
inline const QColor kCloseRed{0xe0, 0x45, 0x45};
inline const QColor kCloseRedDark{0xb3, 0x2d, 0x2d};
inline const QColor kInk{0x22, 0x33, 0x4a};
inline const QColor kMuted{0x6b, 0x7c, 0x93};
inline const QColor kPanelBorder{0xc5, 0xd3, 0xe4};
inline const QColor kUpdateLight{0x3f, 0xc0, 0x86};
inline const QColor kUpdateDark{0x1b, 0x8a, 0x5a};

// Colour of row y of the top bar (0 = top edge). Pictures that sit on the bar repaint the rows they
// cover with this, so they blend in whatever the window's width.
QColor BarColor(int y);

// Background of the About window's body, row y of the window (below the title band).
QColor AboutBodyColor(int y);

// Title band of the About window and the pop-up: a shallower version of the bar.
QColor BandColor(int y, int bandHeight);

// The "backcolor" value of the skin: the bar's bottom colour as a Windows colour value (red low byte).
long WindowsColorValue(const QColor& c);

}  // namespace skingen
