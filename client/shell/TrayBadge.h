#pragma once
#include <QIcon>

namespace velquist {

// icon with a round red badge holding the count (unreadBadgeText) painted over its lower right corner, at
// each size a tray may ask for.
QIcon iconWithBadge(const QIcon& icon, int count);

}  // namespace velquist
