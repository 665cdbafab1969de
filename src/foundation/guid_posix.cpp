/*
 * Fills a GUID from the standard library's random device and reports the device's failure as a
 * KorvantaError.
 */
#include <random>

#include "foundation/error_log.h"
#include "foundation/guid.h"

namespace basGUID {

// A random (version 4) GUID, as the platform generator makes them.
Guid NewGUID() {
  uint8_t b[16];
  try {
    thread_local std::random_device device;
    for (int i = 0; i < 16; i += 4) {
      uint32_t r = device();
      for (int k = 0; k < 4; ++k) b[i + k] = uint8_t(r >> (8 * k));
    }
  } catch (const std::exception&) {
    throw errors::KorvantaError(errors::kInvalidCall, L"no source of random numbers");
  }
  Guid g;
  g.Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.Data2 = uint16_t(b[4] << 8 | b[5]);
  // The top four bits are overwritten with the version: 0xABCD becomes 0x4BCD.
  g.Data3 = uint16_t(((b[6] << 8 | b[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  // The top two bits become the variant 10, leaving a byte from 0x80 to 0xBF.
  g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace basGUID
