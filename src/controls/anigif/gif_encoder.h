// One frame of the index strip written as a one-frame GIF89a file: screen =
// frame size, the frame's colour table as a 256-entry global table, the
// transparency extension when the frame has one, LZW data with a hashed
// dictionary.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "controls/anigif/gif_lzw.h"
#include "controls/anigif/gif_reader.h"

namespace anigif {

// The sub-block stream of LZW codes: codes of the current width packed from
// the low bit up, cut into sub-blocks of at most 254 data bytes.
class GifCodeWriter {
 public:
  explicit GifCodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width; }
  // Appends one code; the code -1 flushes what is left.
  void EmitCode(int32_t code);

 private:
  void WriteSubBlock();
  std::vector<uint8_t>& out_;
  uint8_t block_[255] = {};
  int fill_ = 1;  // next free byte of block_; byte 0 is the size
  int width_ = 9;
  uint32_t accumulator_ = 0;
  int bits_ = 0;
};

// The frame at x offset x of the strip (Width x Height from frame, rows from
// the top), with table as its colours. No bytes when the frame has no pixels
// or does not lie inside the strip.
std::vector<uint8_t> EncodeFrameAsGif(const IndexStripView& strip, int32_t x,
                                      const GifFrameRecord& frame, std::span<const int32_t> table);

}  // namespace anigif
