// The RAR PPMd decoder on hostile streams. The first byte makes the block
// header (order, escape byte) of a fresh 1 MB model; the rest are the range
// coder's bytes, so most inputs reach deep into the model, and long ones fill
// its memory and go through its restarts. Whatever the first block left is
// then read as a second block of the same entry (continuing or resetting).
// One decoder serves every input: each starts with a reset, so a run depends
// only on its input, and the model's memory is not allocated thousands of times.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "readers/rar/rar_ppmd.h"

namespace {

class Bytes : public rarcodec::IPpmByteIn {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  int GetByte() override { return p_ < n_ ? d_[p_++] : -1; }
  size_t Left() const { return n_ - p_; }
  const uint8_t* Rest() const { return d_ + p_; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

constexpr int kMaxSymbols = 1 << 18;

void Drain(rarcodec::cRarPpmd& ppm) {
  for (int i = 0; i < kMaxSymbols; i++)
    if (ppm.DecodeChar() < 0) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static rarcodec::cRarPpmd ppm(size_t{1} << 20);
  const uint8_t control = data[0];
  std::vector<uint8_t> stream;
  stream.push_back(static_cast<uint8_t>(0x20 | (control & 0x5F)));  // reset; order; escape flag
  stream.push_back(0);                                               // 1 MB
  stream.insert(stream.end(), data + 1, data + size);
  Bytes in(stream.data(), stream.size());
  int esc = 2;
  if (ppm.DecodeInit(in, esc)) Drain(ppm);
  Bytes next(in.Rest(), in.Left());
  if (ppm.DecodeInit(next, esc)) Drain(ppm);
  return 0;
}
