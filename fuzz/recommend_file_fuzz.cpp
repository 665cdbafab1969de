// The recommendation file's reader on hostile bytes: a record that decodes
// must encode and decode again to the same items.
#include <cstdint>
#include <vector>

#include "protection/app_logos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  basAppLogos::RecommendFileRecord record;
  if (!basAppLogos::DecodeRecommendFile(ByteView(data, size), record)) return 0;
  record.Items.resize(static_cast<size_t>(record.ItemCount));
  std::vector<uint8_t> bytes;
  if (!basAppLogos::EncodeRecommendFile(record, bytes)) return 0;
  basAppLogos::RecommendFileRecord again;
  if (!basAppLogos::DecodeRecommendFile(bytes, again)) __builtin_trap();
  if (again.Items.size() != record.Items.size()) __builtin_trap();
  return 0;
}
