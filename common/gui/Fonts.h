#pragma once

namespace velquist {

// The windows ask for the Song face "宋体" (SimSun). Where the system has no face of that name, it falls
// back to the Ming-style CJK faces the set-up installs instead of a Latin serif face.
void InstallFontSubstitutes();

}  // namespace velquist
