// The peer of the scrambling benchmarks: a plain copy of the same file through
// the same file layer, one reused buffer of the same size, flushed and put in
// place the same way, so the figures differ only by the scrambling.
#pragma once
#include <string>
#include <vector>

#include "actions/swap_crypt.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"

inline bool PlainCopy(const std::wstring& source, const std::wstring& destination) {
  os::ReadOnlyFile in(source);
  file_ops::ReplacingWriter out(destination);
  if (!in.IsOpen() || !out.Open()) return false;
  std::vector<uint8_t> block(basSwapCrypt::kBlockSize);
  for (uint64_t at = 0; at < in.Size();) {
    size_t got = in.ReadAt(at, block.data(), block.size());
    if (got == 0 || !out.Write(block.data(), got)) return false;
    at += got;
  }
  return out.Commit();
}

// A file of the given size with varied bytes.
inline bool MakeBenchFile(const std::wstring& path, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
  return os::WriteFile(path, bytes.data(), bytes.size());
}

inline constexpr size_t kBenchFileSize = size_t{256} << 20;
