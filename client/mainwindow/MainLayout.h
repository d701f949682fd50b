#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The main window's geometry as plain arithmetic in twips: where the controls go for a window size, where
// the top-bar tile is drawn, and the title text. No Qt here, so it is tested table-driven.
namespace velquist {

struct TwipPoint {
    double left = 0;
    double top = 0;
};

struct TwipRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Widths of the controls whose pictures decide the layout, in twips.
struct MainLayoutSizes {
    std::array<double, 5> titleButtonWidth{};  // titleButton(0) to titleButton(4)
    double logoWidth = 0;
    std::array<double, 2> tabWidth{};  // portalTab(1), portalTab(2)
};

struct MainLayout {
    std::optional<TwipRect> web;  // empty when the window is too small for the browser: that step is skipped
    TwipPoint icon;
    std::array<TwipPoint, 5> titleButton;
    TwipPoint logo;
    std::array<TwipPoint, 2> tab;
    std::array<bool, 2> tabVisible{};
};

// Places every control for a window of width W and height H; each placement stands on its own.
MainLayout computeMainLayout(double W, double H, const MainLayoutSizes& sizes);

// The left edges at which the top-bar tile of width tileWidth is drawn across a window of width W:
// 0, T, 2T, ... as long as x <= W. A tile narrower than one twip draws nothing.
std::vector<std::int64_t> tilePositions(double tileWidth, double W);

// "Orrinda" + major.minor.0.revision + "版", UTF-8.
std::string titleText();

// Where the title text starts: right of the icon plus 45, at 75 from the top.
TwipPoint titlePosition(double iconLeft, double iconWidth);

}  // namespace velquist
