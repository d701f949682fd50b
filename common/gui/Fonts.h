#pragma once
#include <QStringList>

namespace velquist {

// The Song/Ming-style CJK faces that stand in for the Song face "宋体" (SimSun) where the system has no face
// of that name, best first.
QStringList songStandInFamilies();

// The windows ask for the Song face "宋体" (SimSun). Where the system has no face of that name, it falls
// back to the Ming-style CJK faces the set-up installs instead of a Latin serif face.
void InstallFontSubstitutes();

}  // namespace velquist
