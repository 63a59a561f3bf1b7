#include "formutil/center_position.h"

#include <cfenv>
#include <cmath>

namespace formutil {

int roundHalfEven(double value) {
  // std::nearbyint follows the current rounding mode, which is "to nearest,
  // ties to even" unless someone changed it; say so explicitly.
  const int previousMode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(previousMode);
  return static_cast<int>(rounded);
}

QPoint centeredTopLeftTwips(double twipsPerPixelX, double twipsPerPixelY, int screenWidthPixels,
                            int screenHeightPixels, int outerWidthTwips, int outerHeightTwips) {
  int left = roundHalfEven(twipsPerPixelX * screenWidthPixels / 2.0);
  left = roundHalfEven(left - outerWidthTwips / 2.0);
  int top = roundHalfEven(twipsPerPixelY * screenHeightPixels / 2.0);
  top = roundHalfEven(top - outerHeightTwips / 2.0);
  return {left, top};
}

}  // namespace formutil
