// A progress bar with its percentage drawn into a picture box (basHelper):
// the number and where it goes are portable; the drawing is Win32.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
#include "controls/base/standard_controls.h"
#endif

namespace basHelper {

// The percentage shown: the integer part of fraction x 100 + 0.5; without
// exact ends 0 shows as 1 and 100 as 99.
int32_t ProgressPercent(float fraction, bool exact_ends);
// The left (or top) of a text of the given extent centred in a box extent,
// halves rounded to the even neighbour.
int32_t CentredStart(int32_t box_extent, int32_t text_extent);

#ifdef _WIN32
// Draws the bar (bar colour 0 means blue) over the box's inner area with the
// percentage in its middle, inverted where the bar covers it; a missing
// exact_ends counts as true. Retained drawing is switched on.
void DrawProgressBar(controls::Surface& box, float fraction, uint32_t bar_colour,
                     std::optional<bool> exact_ends, uint32_t back_colour);
#endif

}  // namespace basHelper
