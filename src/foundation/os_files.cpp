// Whole-file reads over the platform's ReadOnlyFile.
#include <algorithm>

#include "foundation/os.h"

namespace os {

bool ReadFileInto(std::wstring_view path, Bytes& out, uint64_t offset, uint64_t max_bytes) {
  ReadOnlyFile f(path);
  if (!f.IsOpen()) return false;
  const uint64_t size = f.Size();
  const uint64_t want = offset >= size ? 0 : std::min<uint64_t>(size - offset, max_bytes);
  out.resize(static_cast<size_t>(want));
  const size_t got = out.empty() ? 0 : f.ReadAt(offset, out.data(), out.size());
  out.resize(got);
  return true;
}

std::optional<Bytes> ReadFile(std::wstring_view path, uint64_t offset, uint64_t max_bytes) {
  Bytes out;
  if (!ReadFileInto(path, out, offset, max_bytes)) return std::nullopt;
  return out;
}

}  // namespace os
