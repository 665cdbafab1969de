// The RAR 2.9-4 decoder on hostile streams: the first four bytes give the
// declared unpacked size (up to 64 KiB), the rest is the packed stream, decoded
// as one entry and then again as a solid continuation of it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "readers/rar/rar_unpack29.h"

namespace {

class MemorySource final : public rarcodec::IByteSource {
 public:
  MemorySource(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Read(uint8_t* buf, size_t n) override {
    const size_t take = std::min(n, n_ - at_);
    if (take) std::memcpy(buf, p_ + at_, take);
    at_ += take;
    return take;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

class CountingSink final : public rarcodec::IByteSink {
 public:
  bool Write(const uint8_t*, size_t n) override {
    count += n;
    return true;
  }
  uint64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t declared = (data[0] | (data[1] << 8)) & 0x1FFFF;
  // One decoder for every input, as one archive session keeps it; an entry
  // that is not solid starts afresh.
  static rarcodec::cRarUnpack29 decoder(size_t{16} << 20);
  for (bool solid : {false, true}) {
    MemorySource in(data + 4, size - 4);
    CountingSink out;
    decoder.Unpack(in, out, declared, solid);
    // Never more than the declared size reaches the sink.
    if (out.count > declared) __builtin_trap();
  }
  return 0;
}
