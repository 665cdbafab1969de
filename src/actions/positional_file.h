// Writing bytes at chosen offsets of an existing file, which the history store
// needs to rewrite its header in place and add one entry without rewriting the
// log. (The foundation's file layer writes whole files or appends only; this
// small writer goes through the C runtime, opened share-all as the reader.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

class PositionalFile {
 public:
  PositionalFile() = default;
  ~PositionalFile() { Close(); }
  PositionalFile(const PositionalFile&) = delete;
  PositionalFile& operator=(const PositionalFile&) = delete;

  // Opens an existing file for reading and writing.
  bool Open(std::wstring_view path);
  bool IsOpen() const { return file_ != nullptr; }
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  std::optional<uint64_t> Size();
  // False when the final flush fails.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};
