// Raw DEFLATE output for the database tool. Until the project's compressor is
// available this writes stored blocks, which every DEFLATE decoder reads.
#pragma once
#include <cstdint>
#include <vector>

namespace kvdb {

inline std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(in.size() - pos, 65535);
    bool last = pos + n == in.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored), padded to the byte
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
               in.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < in.size());
  return out;
}

}  // namespace kvdb
