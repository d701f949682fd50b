#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velquist {

namespace {

double g_overrideX = 0;
double g_overrideY = 0;

double ScreenFactor(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen == nullptr ? 96.0
                       : horizontal      ? screen->logicalDotsPerInchX()
                                         : screen->logicalDotsPerInchY();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

}  // namespace

double Twips::PerPixelX() { return g_overrideX > 0 ? g_overrideX : ScreenFactor(true); }

double Twips::PerPixelY() { return g_overrideY > 0 ? g_overrideY : ScreenFactor(false); }

void Twips::SetPerPixelForTesting(double x, double y) {
    g_overrideX = x;
    g_overrideY = y;
}

int Twips::ToPixelsX(double twips) { return static_cast<int>(std::lround(twips / PerPixelX())); }

int Twips::ToPixelsY(double twips) { return static_cast<int>(std::lround(twips / PerPixelY())); }

double Twips::FromPixelsX(int pixels) { return pixels * PerPixelX(); }

double Twips::FromPixelsY(int pixels) { return pixels * PerPixelY(); }

QRect Twips::ToPixels(double left, double top, double width, double height) {
    return {ToPixelsX(left), ToPixelsY(top), ToPixelsX(width), ToPixelsY(height)};
}

QSize Twips::SizeToPixels(double width, double height) { return {ToPixelsX(width), ToPixelsY(height)}; }

QPoint Twips::PointToPixels(double x, double y) { return {ToPixelsX(x), ToPixelsY(y)}; }

}  // namespace velquist
