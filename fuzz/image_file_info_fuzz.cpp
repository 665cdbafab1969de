// The image type reader on hostile headers: every byte pattern is read
// without a crash, and only a JPEG with too many components raises (overflow).
#include <cstdint>

#include "controls/images/image_file_info.h"
#include "foundation/error_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cImageInfo info;
  try {
    info.ReadImageInfo(ByteView(data, size));
  } catch (const errors::KorvantaError&) {
    if (info.ImageType() != kImageUnknown) __builtin_trap();  // only the JPEG depth raises
  }
  if (info.ImageType() < kImageUnknown || info.ImageType() > kImageBmp) __builtin_trap();
  return 0;
}
