#include "PopupSlide.h"

#include <cmath>

namespace velquist {

namespace {

int ToPixels(double twips, double perPixel) { return static_cast<int>(std::lround(twips / perPixel)); }

}  // namespace

PopupSlideFrame popupSlideStep(int topPx, int heightPx, double twipsPerPixelY, int targetTwips,
                               int stepTwips) {
    const double height = heightPx * twipsPerPixelY;
    const double top = topPx * twipsPerPixelY;
    if (height + stepTwips >= targetTwips) {
        return {topPx, ToPixels(targetTwips, twipsPerPixelY), true};
    }
    return {ToPixels(top - stepTwips, twipsPerPixelY), ToPixels(height + stepTwips, twipsPerPixelY), false};
}

}  // namespace velquist
