#pragma once

namespace velquist {

// The pop-up's slide arithmetic. Geometry is what the window system reports, in pixels; the steps are
// counted in twips, as the window itself is specified, and converted with the screen's twips per pixel.
inline constexpr int kPopupWidthTwips = 4680;
inline constexpr int kPopupFullHeightTwips = 3480;
inline constexpr int kPopupSlideStepTwips = 348;

struct PopupSlideFrame {
    int topPx = 0;
    int heightPx = 0;
    bool finished = false;  // the full height is reached: the slide timer stops, the close timer starts
};

// One tick of the slide from the window's current top and height. Grows by one step and moves up by
// one step; the step that would reach the target sets the target height and leaves the top alone.
PopupSlideFrame popupSlideStep(int topPx, int heightPx, double twipsPerPixelY,
                               int targetTwips = kPopupFullHeightTwips, int stepTwips = kPopupSlideStepTwips);

}  // namespace velquist
