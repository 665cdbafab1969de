/*
 * Swaps the strip's background colour in place, ignoring and clearing each matched pixel's top
 * byte.
 */
#include "controls/animation/wait_animation_frames.h"

namespace controls {

void RecolourWaitStrip(std::vector<uint32_t>& pixels, uint32_t background_rgb) {
  for (uint32_t& p : pixels)
    if ((p & 0xFFFFFF) == kWaitMagenta) p = background_rgb & 0xFFFFFF;
}

}  // namespace controls
