// The GDI surfaces of one ucAniGIF (Win32): the 8-bit index strip, the
// 24-bit composition canvas with its 1-bit transparency mask, the mask
// palette and what the strip's colour table holds now.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

#include "controls/anigif/ani_gif_control.h"

namespace anigif {

struct ucAniGIF::Surfaces {
  Surfaces() = default;
  ~Surfaces();
  Surfaces(const Surfaces&) = delete;
  Surfaces& operator=(const Surfaces&) = delete;

  void SetStripColours(int32_t count, const uint32_t* colours);
  // The index ramp (entry i blue i) back into the strip's table.
  void LoadRamp();

  HDC strip_dc = nullptr;
  HBITMAP strip = nullptr;
  HGDIOBJ strip_old = nullptr;
  uint8_t* strip_bits = nullptr;
  int32_t strip_width = 0, strip_height = 0;

  HDC canvas_dc = nullptr;  // holds the canvas; the mask only while drawn on
  HBITMAP canvas = nullptr;
  HGDIOBJ canvas_old = nullptr;
  uint8_t* canvas_bits = nullptr;
  HBITMAP mask = nullptr;  // white transparent, black opaque
  uint8_t* mask_bits = nullptr;

  std::array<uint32_t, 256> mask_palette{};  // all black but a transparent entry while drawn
  int32_t applied_table = -1;                // table in the strip's colours; -1 none known
  int32_t shown_frame = 0;                   // frame composed on the canvas now
  std::vector<uint8_t> saved_canvas;         // under a disposal-3 frame
  std::vector<uint8_t> saved_mask;
};

}  // namespace anigif
