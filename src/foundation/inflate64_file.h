// Inflater of the program's own data files (database sources, built-in data
// items): raw DEFLATE, or Deflate64 on request, from a whole byte array.
#pragma once
#include <cstdint>
#include <vector>

namespace basInflate64File {

constexpr uint8_t kResultOk = 0;
constexpr uint8_t kResultStoredLengthError = 254;  // a stored block's NLEN was not ~LEN
constexpr uint8_t kResultReservedBlockType = 255;  // a block of type 3 (skipped)

// Replaces data with its decompressed bytes. size_hint is the expected size,
// used only to allocate once for typical inputs (the output grows beyond it).
// Returns 0, or 254 / 255 for the anomalies above (the later one when both
// occur); the bytes produced are returned either way.
//
// A corrupt, truncated or hostile stream, or one that decodes to no bytes at
// all, raises errors::KorvantaError (kBadFormat) and leaves data unchanged.
uint8_t InflateBytes(std::vector<uint8_t>& data, int32_t size_hint, bool deflate64);

}  // namespace basInflate64File
