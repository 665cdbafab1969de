// A minimal unpacker of RAR 3 entries that hold only PPMd blocks, for the
// PPMd decoder's tests and benchmark: the decoder's bytes are literals except
// after the block's escape byte, where the next decoded byte says what follows
// (0 LZ tables, 2 end, 3 filter code, 4 match of 3-byte distance and 1-byte
// length, 5 repeat of the last byte, anything else the escape byte itself).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "readers/rar/rar_format.h"
#include "readers/rar/rar_ppmd.h"

namespace rar_ppmd_test {

// The header walker's reads over an archive held in memory.
inline basRarFormat::ReadAt ReadFrom(const std::vector<uint8_t>& file) {
  return [&file](uint64_t off, size_t len) {
    if (off >= file.size()) return std::vector<uint8_t>();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(len, file.size() - off));
    return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(off),
                                file.begin() + static_cast<ptrdiff_t>(off + n));
  };
}

class ByteSource : public rarcodec::IPpmByteIn {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteSource(const std::vector<uint8_t>& v) : ByteSource(v.data(), v.size()) {}
  int GetByte() override { return pos_ < size_ ? data_[pos_++] : -1; }
  size_t Used() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

enum class PpmEnd { kSize, kEndMark, kLzSwitch, kFilter, kBad };

// Unpacks until `size` bytes are out, the end mark, or a switch the driver
// does not follow. kBad on a decoder failure or a match reaching before the
// start of the output.
inline PpmEnd UnpackPpm(rarcodec::IPpmByteIn& in, uint64_t size, std::vector<uint8_t>& out,
                        size_t cap = size_t{256} << 20) {
  rarcodec::cRarPpmd ppm(cap);
  int esc = 2;
  if (!ppm.DecodeInit(in, esc)) return PpmEnd::kBad;
  auto copy = [&](uint32_t distance, uint32_t length) {
    if (distance == 0 || distance > out.size()) return false;
    for (uint32_t i = 0; i < length && out.size() < size; i++) out.push_back(out[out.size() - distance]);
    return true;
  };
  while (out.size() < size) {
    const int c = ppm.DecodeChar();
    if (c < 0) return PpmEnd::kBad;
    if (c == esc) {
      const int next = ppm.DecodeChar();
      if (next < 0) return PpmEnd::kBad;
      if (next == 0) return PpmEnd::kLzSwitch;
      if (next == 2) return PpmEnd::kEndMark;
      if (next == 3) return PpmEnd::kFilter;
      if (next == 4) {
        uint32_t distance = 0;
        for (int i = 0; i < 3; i++) {
          const int b = ppm.DecodeChar();
          if (b < 0) return PpmEnd::kBad;
          distance = (distance << 8) | static_cast<uint32_t>(b);
        }
        const int length = ppm.DecodeChar();
        if (length < 0 || !copy(distance + 2, static_cast<uint32_t>(length) + 32)) return PpmEnd::kBad;
        continue;
      }
      if (next == 5) {
        const int length = ppm.DecodeChar();
        if (length < 0 || !copy(1, static_cast<uint32_t>(length) + 4)) return PpmEnd::kBad;
        continue;
      }
    }
    out.push_back(static_cast<uint8_t>(c));
  }
  return PpmEnd::kSize;
}

}  // namespace rar_ppmd_test
