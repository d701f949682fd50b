#include "WizardGeometry.h"

namespace updater {

std::optional<QSize> innerSizeForOuter(const QSize& outer, const QMargins& frame) {
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return std::nullopt;
    const int across = frame.left() + frame.right();
    const int down = frame.top() + frame.bottom();
    if (2 * across >= outer.width() || 2 * down >= outer.height()) return std::nullopt;
    return QSize(outer.width() - across, outer.height() - down);
}

}  // namespace updater
