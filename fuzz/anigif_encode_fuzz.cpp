// The one-frame encoder: a frame made from the input (size, colour count,
// transparency, pixels) must decode back through our reader to the same
// indices, colours and transparency.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/anigif/gif_encoder.h"
#include "controls/anigif/gif_lzw.h"
#include "controls/anigif/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int w = 1 + data[0] % 97, h = 1 + data[1] % 89;
  const int colours = 1 + data[2];
  anigif::GifFrameRecord frame;
  frame.Width = w;
  frame.Height = h;
  frame.Transparent = data[3] & 1;
  frame.TransparentIndex = data[3];
  // Pixels from the rest of the input, repeated: runs and noise alike.
  anigif::IndexStrip strip(w + 2, h);
  auto v = strip.View();
  size_t at = 4;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      v.Row(r)[c + 2] = size > 4 ? data[at] % colours : 0;
      if (++at >= size) at = 4;
    }
  }
  std::vector<int32_t> table(colours);
  for (int i = 0; i < colours; ++i) table[i] = (i * 0x010203) & 0xFFFFFF;
  auto gif = anigif::EncodeFrameAsGif(v, 2, frame, table);

  anigif::GifScan scan;
  if (anigif::ScanGifBlocks(gif, scan) != 1) std::abort();
  const auto& f = scan.Frames[0];
  if (f.Width != w || f.Height != h || f.Transparent != frame.Transparent ||
      (f.Transparent && f.TransparentIndex != frame.TransparentIndex)) {
    std::abort();
  }
  for (int i = 0; i < colours; ++i) {
    if (scan.ColourTables[0][i] != table[i]) std::abort();
  }
  anigif::IndexStrip back(w, h);
  if (!anigif::DecodeFrameIndices(gif, scan.Blocks[0], f, back.View(), 0)) std::abort();
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      if (back.View().Row(r)[c] != v.Row(r)[c + 2]) std::abort();
    }
  }
  return 0;
}
