// Draws the gear frames pixel by pixel from a few shapes in closed form, so
// that the output is the same on every machine (no font, no antialiasing,
// no floating-point accumulation across pixels).

#include "gear_picture.h"

#include <cmath>
#include <numbers>

namespace avigen {

namespace {

enum Colour : std::uint8_t {
  kBlack = 0,
  kSurface = 1,        // the grey surface
  kSurfaceShadow = 2,  // the surface's shade along the tear
  kDarkBrown = 3,
  kBrown = 4,
  kTan = 5,
  kCavity = 6,  // the dark space behind the opening
  kSteel = 7,
  kSteelLight = 8,
  kSteelDark = 9,
  kBrass = 10,
  kBrassLight = 11,
  kBrassDark = 12,
  kAxle = 13,
};

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Gear {
  double centreX, centreY;
  int teeth;
  double rootRadius, tipRadius, hubRadius;
  double phase;      // angle of the first tooth's centre at frame 0
  double direction;  // +1 or -1
  Colour light, body, dark;
};

// A deterministic jitter in [-1, 1] for the tear's ragged edge.
double tearJitter(int step) {
  unsigned v = static_cast<unsigned>(step) * 2654435761u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return static_cast<double>(v % 2001u) / 1000.0 - 1.0;
}

// Distance of the opening's edge from its centre, as a fraction of the
// ellipse's radii, at angle `angle`: a ragged outline made of 36 straight
// stretches with a jittered length each.
double tearScale(double angle) {
  constexpr int kSteps = 36;
  double position = angle / kTwoPi * kSteps;
  if (position < 0) position += kSteps;
  const int step = static_cast<int>(position) % kSteps;
  const double blend = position - std::floor(position);
  const double a = tearJitter(step), b = tearJitter((step + 1) % kSteps);
  return 1.0 + 0.09 * (a + (b - a) * blend);
}

// 0 inside the opening, 1 on its brown rim, 2 on the surface's shade, 3 on
// the plain surface.
int tearZone(int x, int y) {
  constexpr double kCentreX = 46.5, kCentreY = 35.0, kRadiusX = 40.0, kRadiusY = 29.0;
  const double dx = (x + 0.5 - kCentreX) / kRadiusX;
  const double dy = (y + 0.5 - kCentreY) / kRadiusY;
  const double reach = std::sqrt(dx * dx + dy * dy) / tearScale(std::atan2(dy, dx));
  if (reach < 0.90) return 0;
  if (reach < 1.00) return 1;
  if (reach < 1.05) return 2;
  return 3;
}

Colour rimColour(int x, int y) {
  // The lower right of the tear lies in shadow.
  const double dx = x - 46.5, dy = y - 35.0;
  if (dx + dy > 25) return kDarkBrown;
  if (dx + dy < -25) return kTan;
  return kBrown;
}

// The gear's colour at a pixel, or kBlack when the gear does not cover it.
Colour gearColour(const Gear& gear, int frame, int x, int y) {
  const double dx = x + 0.5 - gear.centreX, dy = y + 0.5 - gear.centreY;
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (distance > gear.tipRadius) return kBlack;
  if (distance < gear.hubRadius) return kAxle;

  const double pitch = kTwoPi / gear.teeth;
  const double turn = gear.phase + gear.direction * frame * pitch / kFrameCount;
  double along = (std::atan2(dy, dx) - turn) / pitch + 0.5;
  along -= std::floor(along);  // 0.5 at a tooth's centre
  const double offCentre = std::fabs(along - 0.5);
  double height = (0.30 - offCentre) / 0.08;
  height = height < 0 ? 0 : (height > 1 ? 1 : height);
  const double edge = gear.rootRadius + (gear.tipRadius - gear.rootRadius) * height;
  if (distance > edge) return kBlack;

  // Four round holes in the web turn with the gear and show its motion.
  const double webRadius = (gear.hubRadius + gear.rootRadius) / 2;
  for (int hole = 0; hole < 4; ++hole) {
    const double angle = turn + hole * kTwoPi / 4 + pitch / 2;
    const double hx = dx - webRadius * std::cos(angle), hy = dy - webRadius * std::sin(angle);
    if (hx * hx + hy * hy < 2.6 * 2.6) return kCavity;
  }
  // Light from the upper left: a bright and a dark side.
  const double facing = (-dx - dy) / (distance + 1e-9);
  if (facing > 0.55) return gear.light;
  if (facing < -0.55) return gear.dark;
  return gear.body;
}

// Two gears of equal tooth size: the brass one drives the steel one. Their
// phases put a tooth of one into a gap of the other on the line of centres.
Gear brassGear() {
  const double meshAngle = -0.62;
  return {31.0, 40.0, 10, 13.5, 17.0, 2.5, meshAngle, 1.0, kBrassLight, kBrass, kBrassDark};
}

Gear steelGear() {
  const Gear brass = brassGear();
  const double meshAngle = -0.62, distance = 15.25 + 12.4;
  const double centreX = brass.centreX + distance * std::cos(meshAngle);
  const double centreY = brass.centreY + distance * std::sin(meshAngle);
  const double pitch = kTwoPi / 8;
  return {centreX, centreY, 8, 10.6, 14.1, 2.5, meshAngle + std::numbers::pi + pitch / 2, -1.0,
          kSteelLight, kSteel, kSteelDark};
}

}  // namespace

Palette gearPalette() {
  Palette palette{};
  palette[kSurface] = {192, 192, 192};
  palette[kSurfaceShadow] = {128, 128, 128};
  palette[kDarkBrown] = {84, 46, 18};
  palette[kBrown] = {132, 82, 36};
  palette[kTan] = {186, 140, 88};
  palette[kCavity] = {36, 36, 44};
  palette[kSteel] = {150, 158, 170};
  palette[kSteelLight] = {206, 212, 222};
  palette[kSteelDark] = {92, 98, 110};
  palette[kBrass] = {196, 156, 60};
  palette[kBrassLight] = {236, 204, 112};
  palette[kBrassDark] = {132, 98, 30};
  palette[kAxle] = {64, 64, 72};
  // The unused entries form a grey ramp, so that the palette is complete.
  for (int i = kAxle + 1; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette[static_cast<std::size_t>(i)] = {level, level, level};
  }
  return palette;
}

IndexedImage drawGearFrame(int frame) {
  IndexedImage image(kFrameWidth, kFrameHeight, kSurface);
  const Gear gears[] = {brassGear(), steelGear()};
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      switch (tearZone(x, y)) {
        case 0: {
          Colour colour = kCavity;
          for (const Gear& gear : gears) {
            const Colour c = gearColour(gear, frame, x, y);
            if (c != kBlack) colour = c;
          }
          image.at(x, y) = colour;
          break;
        }
        case 1: image.at(x, y) = rimColour(x, y); break;
        case 2: image.at(x, y) = kSurfaceShadow; break;
        default: image.at(x, y) = kSurface; break;
      }
    }
  }
  return image;
}

}  // namespace avigen
