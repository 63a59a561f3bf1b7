#pragma once
// Twips: the unit in which the program's windows lay out their controls,
// 1440 to the inch. Qt measures in device-independent pixels of 1/96 inch,
// so one pixel is always 15 twips; Qt's own high-DPI scaling takes care of
// screens that are denser than that.

#include <QRect>

namespace formutil {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

// A rectangle given in twips (left, top, width, height), in pixels.
inline QRect twipsRect(int left, int top, int width, int height) {
  return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
               twipsToPixels(height));
}

// Twips in pixels of a layout grown by `scale` (1: as designed).
inline int scaledTwipsToPixels(int twips, double scale) {
  return static_cast<int>(twips * scale / kTwipsPerPixel + 0.5);
}

// The same rectangle in a layout grown by `scale`: every edge moves with
// it, so that the proportions of the design hold.
inline QRect twipsRect(int left, int top, int width, int height, double scale) {
  const int x = scaledTwipsToPixels(left, scale);
  const int y = scaledTwipsToPixels(top, scale);
  return QRect(x, y, scaledTwipsToPixels(left + width, scale) - x,
               scaledTwipsToPixels(top + height, scale) - y);
}

}  // namespace formutil
