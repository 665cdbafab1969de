// In-memory DEFLATE compressor (raw RFC 1951 stream, or Deflate64, ZIP method
// 9, on request) for the ZIP writer. The whole input becomes one final block
// whose type (stored, fixed or dynamic codes) is chosen by size estimates.
#pragma once
#include <cstdint>
#include <vector>

namespace basDeflate64File {

// Replaces data with its compressed stream. Level 0 stores; 1 to 9 trade
// speed for size as zlib's levels do. Stored output is split into blocks of
// at most 65,535 bytes. A level outside 0 to 9 raises errors::KorvantaError
// and leaves data unchanged.
void DeflateBytes(std::vector<uint8_t>& data, int16_t level, bool deflate64);

}  // namespace basDeflate64File
