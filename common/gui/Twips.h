#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace velquist {

// Window geometry is given in twips (1/1440 inch). The screen's logical dots per inch give twips per
// pixel: 15 at 96 dpi, 12 at 120 dpi, 10 at 144 dpi. Conversions round to the nearest pixel or twip.
class Twips {
public:
    // Twips per pixel of the primary screen (or the test override).
    static double PerPixelX();
    static double PerPixelY();

    // Tests pin the factors (for instance 12 to check whole-pixel steps); 0 returns to the screen's own.
    static void SetPerPixelForTesting(double x, double y);

    static int ToPixelsX(double twips);
    static int ToPixelsY(double twips);
    static double FromPixelsX(int pixels);
    static double FromPixelsY(int pixels);
    static QRect ToPixels(double left, double top, double width, double height);
    static QSize SizeToPixels(double width, double height);
    static QPoint PointToPixels(double x, double y);
};

}  // namespace velquist
