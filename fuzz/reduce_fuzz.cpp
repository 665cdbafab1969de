// Unreduce on hostile input: any method byte, any claimed size (including far
// beyond what the input can hold). Failures must be clean raised errors.
#include <cstdint>
#include <vector>

#include "foundation/error_log.h"
#include "readers/codecs/reduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int16_t method = static_cast<int16_t>(data[0] % 6);
  int64_t claimed = static_cast<int64_t>(data[1] | data[2] << 8) * (data[0] >= 0xF0 ? 30000 : 1);
  int32_t last_index = static_cast<int32_t>(claimed - 1);
  std::vector<uint8_t> buffer(data + 3, data + size);
  try {
    basZipReduce::Unreduce(buffer, method, last_index);
  } catch (const errors::KorvantaError&) {
  }
  return 0;
}
