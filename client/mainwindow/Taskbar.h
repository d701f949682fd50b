#pragma once
#include <cstdint>

class QScreen;

namespace velquist {

// Height in twips of the strip of the primary screen below its work area: the taskbar when it lies along
// the bottom, 0 when it lies elsewhere or there is none.
std::int16_t taskbarHeight();
// The same for a given screen (the primary one when screen is null).
std::int16_t taskbarHeight(const QScreen* screen);

// (screen height in twips / horizontal twips per pixel - work-area bottom in pixels) x horizontal twips per
// pixel, rounded (a half to even) and held within the 16-bit range. The horizontal factor serves both
// conversions.
std::int16_t computeTaskbarHeight(double screenHeightTwips, double twipsPerPixelX, int workAreaBottom);

}  // namespace velquist
