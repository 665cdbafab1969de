// The slider's geometry and value maths (pixels), apart from its window so
// they are tested natively: where the thumb sits for a value, which value a
// thumb position stands for, the rail rectangle and the tick marks.
//
// Horizontal sliders have Min at the left, vertical ones at the bottom. A
// slider without travel (surface not longer than the thumb) or with Min = Max
// keeps its thumb at the start and stands for Min.
#pragma once
#include <cstdint>
#include <vector>

namespace controls::slider_layout {

enum OrientationCode : int32_t { kHorizontal = 0, kVertical = 1 };

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Geometry {
  int32_t orientation = kVertical;
  double surface_width = 16, surface_height = 16;  // pixels
  double thumb_width = 16, thumb_height = 16;
  int32_t min = 0, max = 10;

  // Pixels the thumb can move along the rail (0 when none).
  double Travel() const;
  // The thumb's left (horizontal) or top (vertical) for a value.
  double ThumbPosition(int32_t value) const;
  // The value a thumb left/top stands for, rounded to nearest (ties to even).
  int32_t ValueAt(double position) const;
  // Where a drag puts the thumb: pointer minus grab offset, kept on the rail.
  double Clamp(double position) const;
  // The rail: 4 pixels thick, from 2 pixels before the thumb's centre at one
  // end to 2 pixels past it at the other.
  Rect Rail() const;
};

// The y of each tick of a vertical slider `height_twips` high at
// `twips_per_pixel_y`, for Min to Max (integer maths; 6 in at both ends).
std::vector<int> TickPositions(int32_t min, int32_t max, int32_t height_twips,
                               int32_t twips_per_pixel_y);

}  // namespace controls::slider_layout
