// The RAR 5 decoder on hostile bytes. An input that starts with the RAR 5
// signature is walked as an archive and each entry decoded in order (solid
// entries continuing the ones before); any other input is one packed stream
// after a parameter byte (bits 0-2 the dictionary power, bit 3 a second,
// solid pass over the same stream, bit 4 the RAR 7 distance codes, bit 5 a
// declared size). The
// decoder must never hand out more than it was told, and always end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "readers/rar/rar5_unpack.h"
#include "readers/rar/rar_format.h"

namespace {

constexpr uint64_t kMaxWindow = 1 << 20;
constexpr uint64_t kMaxOutput = 1 << 20;
volatile uint8_t touched;

void DecodeOne(cRar5Unpack& u, const uint8_t* data, size_t size, uint64_t declared) {
  size_t at = 0;
  uint64_t seen = 0;
  const auto r = u.Decode(
      [&](uint8_t* dst, size_t max) {
        // Uneven pieces, as volumes give them.
        const size_t n = std::min({max, size - at, size_t{4093}});
        std::memcpy(dst, data + at, n);
        at += n;
        return n;
      },
      [&](const uint8_t* p, size_t n) {
        seen += n;
        if (n > 0) touched = p[0] ^ p[n - 1];  // the bytes handed out are readable
        return seen < kMaxOutput;
      });
  if (seen > declared || seen != u.Produced()) std::abort();
  if (r == cRar5Unpack::kDone && declared != cRar5Unpack::kUnknownSize && seen != declared)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
  if (size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0) {
    basRarFormat::RarHeaderWalker walker(basRarFormat::ReadFromMemory(data, size), size);
    if (walker.Open() != 0) return 0;
    cRar5Unpack u(kMaxWindow);
    basRarFormat::RarEntry e;
    for (int i = 0; i < 1000 && walker.Next(e) == 0; ++i) {
      if (e.directory || e.method == 0 || e.encrypted || e.data_offset >= size) continue;
      const uint64_t declared = std::min<uint64_t>(e.unpacked_size, kMaxOutput);
      if (u.BeginEntry(cRar5Unpack::DictionarySize(e.compression_info), e.solid, declared,
                       cRar5Unpack::AlgorithmVersion(e.compression_info)) != cRar5Unpack::kDone)
        continue;
      const size_t avail =
          static_cast<size_t>(std::min<uint64_t>(e.packed_size, size - e.data_offset));
      DecodeOne(u, data + e.data_offset, avail, declared);
    }
    return 0;
  }
  if (size < 1) return 0;
  const uint8_t params = data[0];
  const uint64_t dict = uint64_t{128 * 1024} << (params & 7);
  const unsigned version = (params >> 4) & 1;
  cRar5Unpack u(kMaxWindow);
  // Bit 5: a declared size instead of none.
  const uint64_t declared = (params & 32) ? 1 << 16 : cRar5Unpack::kUnknownSize;
  if (u.BeginEntry(dict, false, declared, version) != cRar5Unpack::kDone) return 0;
  DecodeOne(u, data + 1, size - 1, declared);
  if ((params & 8) && u.BeginEntry(dict, true, 1 << 16, version) == cRar5Unpack::kDone)
    DecodeOne(u, data + 1, size - 1, 1 << 16);
  return 0;
}
