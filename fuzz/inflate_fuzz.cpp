// Both inflaters on hostile streams. The first byte chooses how the input is
// used: as a raw stream, or as text to compress with the project's own
// compressor, whose output is then damaged by the remaining bytes (so the
// decoders see deep, nearly valid streams: dynamic headers, long copies).
// An undamaged round trip must give the text back exactly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/inflate64_file.h"
#include "readers/codecs/deflate.h"
#include "readers/codecs/inflate64.h"

namespace {

void InflateBoth(const std::vector<uint8_t>& stream, int32_t last_index, bool deflate64) {
  std::vector<uint8_t> a = stream;
  basZipInflate64::Inflate(a, last_index, deflate64);
  std::vector<uint8_t> b = stream;
  try {
    basInflate64File::InflateBytes(b, last_index, deflate64);
  } catch (const errors::KorvantaError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const bool deflate64 = control & 1;
  if ((control & 2) == 0) {
    std::vector<uint8_t> stream(data + 2, data + size);
    InflateBoth(stream, static_cast<int32_t>(data[1]) * 97 - 1, deflate64);
    InflateBoth(stream, 0x7FFFFFFE, deflate64);  // a claim far beyond the input
    return 0;
  }

  // Text from the input: a small alphabet in runs, compressible like real data.
  size_t half = 1 + (size - 1) / 2;
  std::vector<uint8_t> text;
  for (size_t i = 1; i < half; ++i) {
    uint8_t b = data[i];
    text.insert(text.end(), 1 + ((b >> 3) & 7) * ((b >> 6) + 1),
                static_cast<uint8_t>('a' + (b & 7)));
  }
  std::vector<uint8_t> stream = text;
  basDeflate64File::DeflateBytes(stream, static_cast<int16_t>((control >> 2) % 10), deflate64);

  int32_t last_index = static_cast<int32_t>(text.size()) - 1;
  if (half >= size) {
    std::vector<uint8_t> check = stream;
    if (basZipInflate64::Inflate(check, last_index, deflate64) != 0 || check != text) std::abort();
    if (!text.empty()) {
      check = stream;
      basInflate64File::InflateBytes(check, 0, deflate64);
      if (check != text) std::abort();
    }
    return 0;
  }
  // Damage: pairs of (position, xor mask); an odd last byte cuts the stream.
  for (size_t i = half; i + 1 < size && !stream.empty(); i += 2) {
    stream[(data[i] * 131u + i) % stream.size()] ^= data[i + 1];
  }
  if ((size - half) % 2 == 1 && !stream.empty()) stream.resize(data[size - 1] % stream.size());
  InflateBoth(stream, last_index, deflate64);
  InflateBoth(stream, last_index / 2, deflate64);
  return 0;
}
