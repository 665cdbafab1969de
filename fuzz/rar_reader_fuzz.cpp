// The RAR header walker and the RAR reader on hostile bytes: the walker over
// the input in memory, then the reader (with the library linked in) unpacking
// everything into a fresh folder (see archive_reader_fuzz.h).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_reader_fuzz.h"
#include "readers/rar/rar_format.h"
#include "readers/rar/rar_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  basRarFormat::RarHeaderWalker walker(
      [data, size](uint64_t offset, size_t length) {
        if (offset >= size) return std::vector<uint8_t>{};
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
        return std::vector<uint8_t>(data + offset, data + offset + n);
      },
      size);
  if (walker.Open() == 0) {
    basRarFormat::RarEntry e;
    // An entry is only reported when its whole header lies inside the input.
    for (int i = 0; i < 100000 && walker.Next(e) == 0; ++i)
      if (e.data_offset > size) std::abort();
  }
  if (size > 1) {
    const std::string ansi(reinterpret_cast<const char*>(data), size / 2);
    basRarFormat::DecodeUnicodeName4(ansi, data + size / 2, size - size / 2);
  }
  return FuzzArchiveReader<cUnRar>("rar", L".rar", data, size);
}
