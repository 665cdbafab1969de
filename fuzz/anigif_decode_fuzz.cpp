// The GIF block scan and the LZW decoder on hostile files: every kept frame
// decoded into one strip, first frame alone and then the rest, as the control does.
#include <cstdint>
#include <vector>

#include "controls/anigif/gif_lzw.h"
#include "controls/anigif/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteView bytes(data, size);
  anigif::GifScan scan;
  if (anigif::ScanGifBlocks(bytes, scan) == 0) return 0;
  auto first = anigif::PlanIndexStrip(scan, true);
  auto all = anigif::PlanIndexStrip(scan, false);
  // Keep each run small: the caps allow strips of tens of MiB.
  if (static_cast<uint64_t>(all.Width) * all.Height > (4u << 20)) return 0;
  anigif::IndexStrip one(first.Width, first.Height);
  anigif::DecodeFrames(bytes, scan, one.View(), true);
  anigif::GifScan again;
  anigif::ScanGifBlocks(bytes, again);
  anigif::IndexStrip strip(all.Width, all.Height);
  anigif::DecodeFrames(bytes, again, strip.View(), true);
  anigif::DecodeFrames(bytes, again, strip.View(), false);
  return 0;
}
