#include "Taskbar.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Twips.h"

namespace velquist {

std::int16_t computeTaskbarHeight(double screenHeightTwips, double twipsPerPixelX, int workAreaBottom) {
    if (twipsPerPixelX <= 0) return 0;
    const double twips = (screenHeightTwips / twipsPerPixelX - workAreaBottom) * twipsPerPixelX;
    // To the nearest whole number, a half to the even one, as the system converts to an integer.
    const double held = std::clamp(std::nearbyint(twips), double{std::numeric_limits<std::int16_t>::min()},
                                   double{std::numeric_limits<std::int16_t>::max()});
    return static_cast<std::int16_t>(held);
}

std::int16_t taskbarHeight(const QScreen* screen) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 0;
    const QRect whole = screen->geometry();
    const QRect work = screen->availableGeometry();
    // Measured from the screen's own top, so a screen that does not start at 0 gives the same strip.
    const int workBottom = work.y() + work.height() - whole.y();
    return computeTaskbarHeight(Twips::FromPixelsY(whole.height()), Twips::PerPixelX(), workBottom);
}

std::int16_t taskbarHeight() { return taskbarHeight(nullptr); }

}  // namespace velquist
