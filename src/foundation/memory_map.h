// cMemoryMap: one text passed between processes through a named shared block
// (page-file backed, 65,535 bytes): a little-endian 32-bit byte count at offset
// 0, then the text in code page 936 from offset 4. There is no lock; a reader
// can see a text half written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/win_handles.h"

class cMemoryMap {
 public:
  static constexpr uint32_t kBlockSize = 65535;

  cMemoryMap() = default;
  ~cMemoryMap() { CloseMemory(); }
  cMemoryMap(const cMemoryMap&) = delete;
  cMemoryMap& operator=(const cMemoryMap&) = delete;

  // Writes the text; an empty text writes nothing and leaves the block as it
  // was. False (logged) when nothing is open or the text does not fit.
  bool Poke(std::wstring_view text);
  // The stored text; empty when nothing is open, the count is below 1, or the
  // count (written by another process) claims more than the block holds.
  std::wstring Peek() const;
  // Creates the named block, or opens it when it exists, and maps all of it.
  // A new block starts with an empty text.
  bool OpenMemory(std::wstring_view name);
  void CloseMemory();

 private:
  win::Handle mapping_;
  uint8_t* view_ = nullptr;
  size_t size_ = 0;  // bytes usable: the block size, or less when another made it smaller
};
