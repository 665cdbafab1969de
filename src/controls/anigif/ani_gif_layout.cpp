/*
 * Computes the scale and control size for each stretch mode, and mirrors part of a DIB where it
 * lies. Sizing starts from the control-to-canvas ratio of each axis, and the mode decides how
 * these are used. Mirroring cuts the rectangle to the bitmap, then swaps pixels in pairs through
 * two helpers that hide the pixel depth. No state is kept between calls.
 */
#include "controls/anigif/ani_gif_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/anigif/gif_reader.h"

namespace anigif {

int32_t RoundHalfEven(double value) {
  return static_cast<int32_t>(std::nearbyint(value));  // the default rounding mode: to even
}

AniGifScale ComputeScale(int32_t stretch, int32_t width, int32_t height, int32_t canvasWidth,
                         int32_t canvasHeight) {
  AniGifScale s;
  s.Width = width;
  s.Height = height;
  if (canvasWidth < 1 || canvasHeight < 1) return s;
  // For a 200 x 100 control and a 50 x 40 canvas, sx is 4 and sy is 2.5: fit gives scale 2.5 and
  // size 125 x 100, shrink gives 1 and 50 x 40.
  const double sx = static_cast<double>(width) / canvasWidth;
  const double sy = static_cast<double>(height) / canvasHeight;
  switch (stretch) {
    case kStretchClip:
      s.Width = std::min(width, canvasWidth);
      s.Height = std::min(height, canvasHeight);
      break;
    case kStretchFit:
    case kStretchShrink: {
      float scale = static_cast<float>(std::min(sx, sy));
      if (stretch == kStretchShrink) scale = std::min(scale, 1.0f);
      s.ScaleX = s.ScaleY = scale;
      // Uses the float that is handed out, so size and scale agree.
      s.Width = RoundHalfEven(static_cast<double>(scale) * canvasWidth);
      s.Height = RoundHalfEven(static_cast<double>(scale) * canvasHeight);
      break;
    }
    case kStretchFill:
      s.ScaleX = static_cast<float>(sx);
      s.ScaleY = static_cast<float>(sy);
      break;
    case kStretchAutoSize:
      s.Width = canvasWidth;
      s.Height = canvasHeight;
      break;
    default:
      break;
  }
  return s;
}

namespace {

int GetPixel(const uint8_t* row, int32_t bpp, int32_t x) {
  // The leftmost pixel is the high bit: x = 10 lies in byte 1, shifted down by 5.
  if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bpp == 8) return row[x];
  const uint8_t* p = row + 3 * static_cast<int64_t>(x);
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

void PutPixel(uint8_t* row, int32_t bpp, int32_t x, int v) {
  if (bpp == 1) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(v ? row[x >> 3] | bit : row[x >> 3] & ~bit);
  } else if (bpp == 8) {
    row[x] = static_cast<uint8_t>(v);
  } else {
    uint8_t* p = row + 3 * static_cast<int64_t>(x);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
}

}  // namespace

void FlipRect(uint8_t* bits, int32_t bitsPerPixel, int32_t dibWidth, int32_t rows, bool bottomUp,
              int32_t x, int32_t y, int32_t width, int32_t height, bool horizontal,
              bool vertical) {
  if (!bits || (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)) return;
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Summed in 64 bits so that a large x plus width cannot overflow before the cut. The flip
  // mirrors about the middle of what is left after cutting.
  const int32_t x1 = std::min<int64_t>(int64_t{x} + width, dibWidth);
  const int32_t y1 = std::min<int64_t>(int64_t{y} + height, rows);
  if (x1 <= x0 || y1 <= y0) return;
  const int64_t stride = DibRowBytes(bitsPerPixel, dibWidth);
  // r counts from the top, so with 10 rows stored bottom-up, row 0 is the last in memory.
  auto row = [&](int32_t r) { return bits + (bottomUp ? rows - 1 - r : r) * stride; };
  if (horizontal) {
    for (int32_t r = y0; r < y1; ++r) {
      uint8_t* p = row(r);
      for (int32_t a = x0, b = x1 - 1; a < b; ++a, --b) {
        const int va = GetPixel(p, bitsPerPixel, a), vb = GetPixel(p, bitsPerPixel, b);
        PutPixel(p, bitsPerPixel, a, vb);
        PutPixel(p, bitsPerPixel, b, va);
      }
    }
  }
  // Works on the rows as the horizontal pass left them, so both flags together turn the rectangle
  // by 180 degrees.
  if (vertical) {
    for (int32_t a = y0, b = y1 - 1; a < b; ++a, --b) {
      uint8_t *pa = row(a), *pb = row(b);
      for (int32_t c = x0; c < x1; ++c) {
        const int va = GetPixel(pa, bitsPerPixel, c), vb = GetPixel(pb, bitsPerPixel, c);
        PutPixel(pa, bitsPerPixel, c, vb);
        PutPixel(pb, bitsPerPixel, c, va);
      }
    }
  }
}

}  // namespace anigif
