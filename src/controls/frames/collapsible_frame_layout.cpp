/*
 * Works out the frame's gradients, header line art and mouse answers as plain numbers, without
 * touching a window. The painter passes in sizes and colours and draws what comes back. MouseOver
 * sets the zone flags that HeaderClick reads, so a click acts on the zone of the last move, and
 * Resized records the height a click restores.
 */
#include "controls/frames/collapsible_frame_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace controls::frame_layout {

uint32_t GradientRowColour(uint32_t top, uint32_t bottom, int row, int rows) {
  if (rows <= 1) return top & 0xFFFFFF;  // no last row to go towards
  uint32_t colour = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double t = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
    // The weight of the top colour falls from 1 at row 0 to 0 at the last row: with t 255, b 207
    // and 5 rows, row 1 gives 3/4 * 48 + 207 = 243.
    const double v = static_cast<double>(rows - row - 1) / (rows - 1) * (t - b) + b;
    colour |= static_cast<uint32_t>(std::nearbyint(v)) << shift;  // ties to even
  }
  return colour;
}

std::vector<uint32_t> GradientPixels(int width, int height, uint32_t top, uint32_t bottom) {
  if (width < 1 || height < 1) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint32_t c = GradientRowColour(top, bottom, y, height);
    // Swaps red and blue for the bitmap's byte order: 0xF8E9DE becomes 0xDEE9F8.
    const uint32_t dib = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, width, dib);
  }
  return pixels;
}

namespace {

std::vector<Line> FromRight(int w, std::initializer_list<Line> lines) {
  std::vector<Line> out;
  for (const Line& l : lines) out.push_back({w - l.x1, l.y1, w - l.x2, l.y2});
  return out;
}

}  // namespace

std::vector<Line> PinLines(int header_width, bool button, bool pinned) {
  // With the button shown, the pin moves left of the chevrons; unpinned, it then spans 435 to 315
  // from the right, inside the zone MouseOver tests.
  const int w = header_width - (button ? 180 : 0);
  if (pinned)
    return FromRight(w, {{210, 75, 150, 75},
                         {210, 75, 210, 150},
                         {165, 75, 165, 150},
                         {150, 75, 150, 150},
                         {235, 150, 100, 150},
                         {180, 150, 180, 210}});
  return FromRight(w, {{255, 135, 210, 135},
                       {210, 90, 210, 195},
                       {210, 105, 135, 105},
                       {210, 155, 135, 155},
                       {210, 170, 135, 170},
                       {135, 105, 135, 180}});
}

std::vector<Line> ChevronLines(int header_width, bool pointing_up) {
  std::vector<Line> out;
  for (int y0 : {75, 135}) {
    std::vector<Line> rows =
        pointing_up
            ? FromRight(header_width, {{195, y0, 180, y0},
                                       {210, y0 + 15, 165, y0 + 15},
                                       {225, y0 + 30, 195, y0 + 30},
                                       {180, y0 + 30, 150, y0 + 30},
                                       {240, y0 + 45, 210, y0 + 45},
                                       {165, y0 + 45, 135, y0 + 45}})
            : FromRight(header_width, {{240, y0, 210, y0},
                                       {165, y0, 135, y0},
                                       {225, y0 + 15, 195, y0 + 15},
                                       {180, y0 + 15, 150, y0 + 15},
                                       {210, y0 + 30, 165, y0 + 30},
                                       {195, y0 + 45, 180, y0 + 45}});
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

void FrameState::Resized(double height) {
  const int h = static_cast<int>(std::lround(height));
  // Skipping the collapsed height keeps the one to return to: 2400 followed by 315 leaves 2400.
  if (h != kCollapsedHeight) expanded_height = h;
}

bool FrameState::MouseOver(double x, int header_width) {
  // The pin zone lies 300 to 450 twips from the right edge, both ends included, so 4320 to 4470 on
  // a header 4770 wide.
  const bool outside_pin_zone = x < header_width - 450 || x > header_width - 300;
  if (over_button && outside_pin_zone) return false;
  if (button && outside_pin_zone) {
    over_button = true;
    over_pin = false;
  } else {
    over_button = false;
    over_pin = true;
  }
  return true;
}

FrameState::Click FrameState::HeaderClick(int height) {
  Click click;
  if (over_button && button) {
    // A pinned frame gets its header repainted but no new height and no event.
    if (!pinned) {
      click.resize = true;
      // Any height but the expanded one expands, whatever the expanded flag says.
      if (height == expanded_height) {
        click.new_height = kCollapsedHeight;
        expanded = false;
      } else {
        click.new_height = expanded_height;
        expanded = true;
      }
      click.button_clicked = true;
    }
    click.repaint = true;
  } else if (over_pin && button_pin) {
    pinned = !pinned;
  }
  return click;
}

}  // namespace controls::frame_layout
