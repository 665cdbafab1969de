// The collapsible frame's drawing and header maths, apart from its windows so
// they are tested natively: the gradient rows, the pin and chevron lines, the
// header zones and what a header click does to the height.
//
// Lengths are twips; x positions of the header's lines count from its right
// edge (W − n).
#pragma once
#include <cstdint>
#include <vector>

namespace controls::frame_layout {

// The height of a collapsed frame: border and header.
constexpr int kCollapsedHeight = 315;

// The colour (0x00BBGGRR) of row `row` of `rows`, per channel from `top` at the
// first row to `bottom` at the last, rounded to nearest (ties to even). A
// single row has the top colour.
uint32_t GradientRowColour(uint32_t top, uint32_t bottom, int row, int rows);

// A top-down 32-bit picture, each pixel 0x00RRGGBB (blue, green, red, 0 in
// memory). Empty when a side is below 1.
std::vector<uint32_t> GradientPixels(int width, int height, uint32_t top, uint32_t bottom);

struct Line {
  int x1, y1, x2, y2;
  bool operator==(const Line&) const = default;
};

// The pin of a header W twips wide (left of the chevrons when `button`).
std::vector<Line> PinLines(int header_width, bool button, bool pinned);
// The two chevrons: pointing up when the frame is at its expanded height.
std::vector<Line> ChevronLines(int header_width, bool pointing_up);

// The frame's header state and its answers to the mouse.
struct FrameState {
  bool button = false;      // the expand/collapse button shows
  bool button_pin = false;  // the pin shows
  bool pinned = false;
  bool expanded = true;
  int expanded_height = 0;  // the last height other than the collapsed one
  bool over_button = false, over_pin = false;

  // The control was resized to `height` (twips).
  void Resized(double height);
  // The pointer moved to x over a header `header_width` wide; true when the
  // header should be repainted (the zone may have changed).
  bool MouseOver(double x, int header_width);

  struct Click {
    bool resize = false;      // set the height to new_height
    int new_height = 0;
    bool button_clicked = false;  // raise ButtonClicked (then Click)
    bool repaint = false;     // repaint the header
  };
  // A click on the header of a frame now `height` twips high.
  Click HeaderClick(int height);
};

}  // namespace controls::frame_layout
