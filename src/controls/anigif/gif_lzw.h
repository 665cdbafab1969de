// The frames' pixels as palette indices in one shared 8-bit index strip: every
// frame at its own x offset, side by side, top row first, de-interlaced.
// Colours are applied only when drawing, so palettes can change cheaply.
#pragma once
#include <cstdint>
#include <vector>

#include "controls/anigif/gif_reader.h"
#include "foundation/byte_view.h"

namespace anigif {

// A strip of 8-bit pixels in DIB layout: rows of DibRowBytes(8, Width)
// bytes, bottom-up as a DIB with a positive height stores them unless
// BottomUp is false. The bits belong to the caller (a DIB section or an IndexStrip).
struct IndexStripView {
  uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool BottomUp = true;

  int64_t RowBytes() const { return DibRowBytes(8, Width); }
  // Row r counted from the top.
  uint8_t* Row(int32_t r) const {
    int64_t row = BottomUp ? Height - 1 - r : r;
    return Bits + row * RowBytes();
  }
};

// An index strip in memory, all index 0.
class IndexStrip {
 public:
  IndexStrip(int32_t width, int32_t height)
      : width_(width),
        height_(height),
        bits_(static_cast<size_t>(DibRowBytes(8, width) * height)) {}
  IndexStripView View() { return {bits_.data(), width_, height_, true}; }

 private:
  int32_t width_, height_;
  std::vector<uint8_t> bits_;
};

// Strip size for the scanned frames: the sum of the widths by the largest
// height, or frame 1 alone when only it will be drawn (design time, one frame).
struct IndexStripSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
IndexStripSize PlanIndexStrip(const GifScan& scan, bool firstFrameOnly);

// Expands one frame's LZW data (the image block of entry block) into the
// strip at x offset x, rows from the top. Pixels the data does not reach stay
// index 0; nothing is read outside the block or the data, nothing written
// outside the strip. Answers true when the image data was complete.
bool DecodeFrameIndices(ByteView data, const GifBlockEntry& block, const GifFrameRecord& frame,
                        const IndexStripView& strip, int32_t x);

// With firstPass, frame 1 into the strip at x 0; otherwise frames 2..n, each
// right of the one before. Each decoded frame's Start becomes its x offset.
// Answers false (logged) when a frame does not fit the strip or memory fails.
bool DecodeFrames(ByteView data, GifScan& scan, const IndexStripView& strip, bool firstPass);

}  // namespace anigif
