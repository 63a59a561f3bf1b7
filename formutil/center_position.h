#pragma once
// The arithmetic of clsMiscForm::CenterForm, apart from any window, so that
// its rounding can be checked on its own.

#include <QPoint>

namespace formutil {

// Rounds to the nearest integer, a tie to the even one (the rounding of the
// form utilities' double-precision arithmetic).
int roundHalfEven(double value);

// Where a window of the given outer size (twips) goes so that it sits in the
// middle of a full-screen client area of the given size (pixels):
//   left = round(round(twipsPerPixelX * screenWidth / 2) - outerWidth / 2)
//   top  = round(round(twipsPerPixelY * screenHeight / 2) - outerHeight / 2)
// The result is in twips.
QPoint centeredTopLeftTwips(double twipsPerPixelX, double twipsPerPixelY, int screenWidthPixels,
                            int screenHeightPixels, int outerWidthTwips, int outerHeightTwips);

}  // namespace formutil
