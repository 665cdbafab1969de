// Lengths on control surfaces are twips (1/1440 inch) unless a surface is set
// to pixels; the screen's twips per pixel convert between the two (15 at 96
// logical pixels per inch, 12 at 120).
#pragma once
#include <cstdint>

namespace controls {

double TwipsPerPixelX();
double TwipsPerPixelY();

// A surface's unit, numbered as saved layouts keep it.
enum ScaleModeCode : int32_t {
  kScaleTwips = 1,
  kScalePixels = 3,
};

}  // namespace controls
