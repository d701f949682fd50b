#include "SizeLimits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Twips.h"

namespace velquist {

namespace {

int ScreenPixels(double screenTwips, double twipsPerPixel) {
    const auto twips = std::llround(screenTwips);
    const auto factor = std::llround(twipsPerPixel);
    return factor > 0 ? static_cast<int>(twips / factor) : 0;
}

}  // namespace

SizeLimits computeSizeLimits(std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
                             std::int32_t maxHeight, double screenWidthTwips, double screenHeightTwips,
                             double twipsPerPixelX, double twipsPerPixelY) {
    SizeLimits limits;
    limits.minWidth = std::max(0, minWidth);
    limits.minHeight = std::max(0, minHeight);
    limits.maxWidth = maxWidth != 0 ? maxWidth : ScreenPixels(screenWidthTwips, twipsPerPixelX);
    limits.maxHeight = maxHeight != 0 ? maxHeight : ScreenPixels(screenHeightTwips, twipsPerPixelY);
    limits.maxWidth = std::max(limits.maxWidth, limits.minWidth);
    limits.maxHeight = std::max(limits.maxHeight, limits.minHeight);
    return limits;
}

void lockSize(QWidget& window, std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
              std::int32_t maxHeight) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize();
    const SizeLimits limits =
        computeSizeLimits(minWidth, minHeight, maxWidth, maxHeight, Twips::FromPixelsX(pixels.width()),
                          Twips::FromPixelsY(pixels.height()), Twips::PerPixelX(), Twips::PerPixelY());
    window.setMinimumSize(limits.minWidth, limits.minHeight);
    window.setMaximumSize(limits.maxWidth, limits.maxHeight);
}

}  // namespace velquist
