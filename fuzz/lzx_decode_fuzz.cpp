// The LZX decoder on hostile streams. The first byte chooses the window
// (2^15 + its value mod 7); then frames, each a 16-bit little-endian packed
// size and a 16-bit output size followed by that many packed bytes (cut
// short at the end of the input), as a cabinet folder's data blocks give them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "readers/codecs/lzx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  cLzxDecoder lzx(cLzxDecoder::kMinWindowBits + data[0] % 7);
  std::vector<uint8_t> out;
  size_t at = 1;
  while (at + 4 <= size) {
    const size_t packed = data[at] | data[at + 1] << 8;
    const size_t plain = data[at + 2] | data[at + 3] << 8;
    at += 4;
    const size_t take = std::min(packed, size - at);
    const bool ok = lzx.DecodeFrame(data + at, take, plain, out);
    at += take;
    // A decoded frame is exactly as long as asked; a refused one hands out nothing.
    if (ok ? out.size() != plain : !out.empty()) std::abort();
    if (!ok) break;
  }
  return 0;
}
