/*
 * Converts between slider values and thumb positions, and places the rail and tick marks.
 * ThumbPosition and ValueAt are inverse mappings over Travel, so both must treat orientation alike
 * or a dragged thumb would snap to the wrong step.
 */
#include "controls/slider/slider_layout.h"

#include <algorithm>
#include <cmath>

namespace controls::slider_layout {

double Geometry::Travel() const {
  const double t = orientation == kHorizontal ? surface_width - thumb_width
                                              : surface_height - thumb_height;
  return t > 0 ? t : 0;
}

double Geometry::ThumbPosition(int32_t value) const {
  const double travel = Travel();
  const double range = static_cast<double>(max) - min;
  const double share = range > 0 ? (static_cast<double>(value) - min) / range : 0;
  // Vertical positions count down from the top: with travel 100 and range 0 to 10, value 3 sits at
  // 70.
  return orientation == kHorizontal ? travel * share : travel - travel * share;
}

int32_t Geometry::ValueAt(double position) const {
  const double travel = Travel();
  const double range = static_cast<double>(max) - min;
  if (travel <= 0 || range <= 0) return min;
  const double along = orientation == kHorizontal ? position : travel - position;
  const double v = std::nearbyint(along / travel * range + min);
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(min), static_cast<double>(max)));
}

double Geometry::Clamp(double position) const {
  return std::clamp(position, 0.0, Travel());
}

Rect Geometry::Rail() const {
  const int a = static_cast<int>(std::lround(thumb_width));
  const int b = static_cast<int>(std::lround(thumb_height));
  Rect r;
  if (orientation == kHorizontal) {
    r.top = (b - 4) / 2;
    r.bottom = r.top + 4;
    r.left = a / 2 - 2;
    // A 16-pixel thumb on a 100-pixel surface gives 6 to 94, around thumb centres 8 and 92.
    r.right = static_cast<int>(surface_width) + r.left - a + 4;
  } else {
    r.top = b / 2 - 2;
    r.bottom = static_cast<int>(surface_height) + r.top - b + 4;
    r.left = (a - 4) / 2;
    r.right = r.left + 4;
  }
  return r;
}

std::vector<int> TickPositions(int32_t min, int32_t max, int32_t height_twips,
                               int32_t twips_per_pixel_y) {
  std::vector<int> ticks;
  if (max < min || twips_per_pixel_y <= 0) return ticks;
  const int64_t range = static_cast<int64_t>(max) - min;
  // Whole twips per step: 2055 high for 1 to 4 gives 685, and at 15 twips per pixel ticks at 6,
  // 45, 91 and 131.
  const int64_t step = range > 0 ? height_twips / range : 0;
  // The 64-bit counter lets the loop end even when max is the largest int32_t.
  for (int64_t v = min; v <= max; ++v) {
    int y = static_cast<int>((v - min) * step / twips_per_pixel_y);
    if (v == min) y += 6;
    if (v == max) y -= 6;
    ticks.push_back(y);
  }
  return ticks;
}

}  // namespace controls::slider_layout
