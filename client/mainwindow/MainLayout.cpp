#include "MainLayout.h"

#include <cmath>

#include "VersionText.h"

namespace velquist {

namespace {

constexpr double kMargin = 75;
constexpr double kWebTop = 1350;
constexpr double kCloseRight = 105;
constexpr double kLogoRight = 150;
constexpr double kBarTop = 375;
constexpr double kTabGap = 150;

}  // namespace

MainLayout computeMainLayout(double W, double H, const MainLayoutSizes& sizes) {
    MainLayout out;

    const TwipRect web{kMargin, kWebTop, W - 2 * kMargin, H - kWebTop - 30};
    if (web.width >= 0 && web.height >= 0) out.web = web;

    out.icon = {kMargin, 30};

    const auto& w = sizes.titleButtonWidth;
    out.titleButton[4] = {W - w[4] - kCloseRight, 0};
    out.titleButton[3] = {out.titleButton[4].left - w[3], 0};
    // Maximize and restore share one place; the restore button's width decides it.
    out.titleButton[2] = {out.titleButton[4].left - w[3], 0};
    out.titleButton[1] = {out.titleButton[3].left - w[1], 0};
    out.titleButton[0] = {out.titleButton[1].left - w[0], 0};

    out.logo = {W - sizes.logoWidth - kLogoRight, kBarTop};

    for (int n = 1; n <= 2; ++n) {
        const double tabW = sizes.tabWidth[n - 1];
        const double left = (n - 1) * (tabW + kTabGap) + kTabGap;
        out.tab[n - 1] = {left, kBarTop};
        out.tabVisible[n - 1] = !(left > out.logo.left - tabW - kTabGap);
    }
    return out;
}

std::vector<std::int64_t> tilePositions(double tileWidth, double W) {
    std::vector<std::int64_t> xs;
    const auto tile = static_cast<std::int64_t>(std::llround(tileWidth));
    const auto width = static_cast<std::int64_t>(std::llround(W));
    if (tile <= 0) return xs;
    for (std::int64_t x = 0; x <= width; x += tile) xs.push_back(x);
    return xs;
}

std::string titleText() { return "Orrinda" + BuildVersion() + "版"; }

TwipPoint titlePosition(double iconLeft, double iconWidth) { return {iconLeft + iconWidth + 45, 75}; }

}  // namespace velquist
