#pragma once
// The animation's pictures: two meshing gears seen through a torn,
// brown-edged opening in a grey surface. Each frame turns the gears by a
// quarter of a tooth, so four frames make a seamless loop.

#include "indexed_image.h"

namespace avigen {

inline constexpr int kFrameWidth = 93;
inline constexpr int kFrameHeight = 70;
inline constexpr int kFrameCount = 4;

// The palette every frame uses (256 entries).
Palette gearPalette();

// Frame `frame` (0 to kFrameCount - 1) of the animation.
IndexedImage drawGearFrame(int frame);

}  // namespace avigen
