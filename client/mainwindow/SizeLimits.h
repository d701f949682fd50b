#pragma once
#include <cstdint>

class QWidget;

// The main window's size limits: never smaller than its design size, never larger than the screen.
namespace velquist {

struct SizeLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};

// Limits in pixels; a maximum of 0 stands for the screen's size (screen twips and twips per pixel, each
// rounded, divided as whole numbers). A maximum below the minimum is raised to it.
SizeLimits computeSizeLimits(std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
                             std::int32_t maxHeight, double screenWidthTwips, double screenHeightTwips,
                             double twipsPerPixelX, double twipsPerPixelY);

// Sets the window's minimum and maximum size (pixels; 0 maximum = the screen's size). The window keeps
// one pair of limits, so calling it again at every activation replaces them and never stacks anything.
void lockSize(QWidget& window, std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
              std::int32_t maxHeight);

}  // namespace velquist
