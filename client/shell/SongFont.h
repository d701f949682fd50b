#pragma once
#include <QFont>

namespace velquist {

// The labels' font "宋体" (SimSun); where it is missing, a Song/Ming-style CJK face stands in for it.
QFont songFont(double pointSize, bool bold = false);

}  // namespace velquist
