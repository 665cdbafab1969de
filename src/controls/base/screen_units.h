// Lengths on control surfaces are twips (1/1440 inch) unless a surface is set
// to pixels; the screen's twips per pixel convert between the two (15 at 96
// logical pixels per inch, 12 at 120).
#pragma once
#include <cstdint>

namespace controls {

double TwipsPerPixelX();
double TwipsPerPixelY();
// The screen's logical pixels per inch, down (what a font's point size is
// measured against); read once, like the twips.
int LogicalDpiY();

// A length in twips as whole screen pixels, rounded to the nearest.
inline int PixelsX(double twips) { return static_cast<int>(twips / TwipsPerPixelX() + 0.5); }
inline int PixelsY(double twips) { return static_cast<int>(twips / TwipsPerPixelY() + 0.5); }

// A surface's unit, numbered as saved layouts keep it.
enum ScaleModeCode : int32_t {
  kScaleTwips = 1,
  kScalePixels = 3,
};

}  // namespace controls
