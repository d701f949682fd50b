#pragma once
#include <QMargins>
#include <QSize>

#include <optional>

namespace updater {

// The wizard's outer size, frame included, in twips.
inline constexpr double kOuterWidth = 7335;
inline constexpr double kOuterHeight = 4800;

// The client area that gives the window its outer size with the window manager's frame around it; nullopt
// when the frame is not plausible (a negative margin, or margins that take half of the window or more),
// as some window managers report for a moment while they map the window.
std::optional<QSize> innerSizeForOuter(const QSize& outer, const QMargins& frame);

}  // namespace updater
