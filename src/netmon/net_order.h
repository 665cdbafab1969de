// Reads of network-order fields that the caller has already bounds-checked,
// and the byte-sized property setters' range check.
#pragma once
#include <cstdint>

#include "foundation/error_log.h"

namespace netmon {

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// 0 to 255; other values raise the overflow error.
inline uint8_t ByteOrOverflow(int32_t v) {
  if (v < 0 || v > 255) errors::Raise(errors::kOverflow);
  return static_cast<uint8_t>(v);
}

}  // namespace netmon
