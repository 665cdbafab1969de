/*
 * Shares one text between processes through a named mapping. OpenMemory maps the block and fixes
 * the usable size that Poke and Peek check against, so without a successful open both do nothing.
 * CloseMemory returns the object to its unopened state, and OpenMemory calls it first, so one
 * object can move from block to block.
 */
#include <windows.h>

#include <cstring>

#include "foundation/error_log.h"
#include "foundation/memory_map.h"
#include "foundation/text_codec.h"

bool cMemoryMap::OpenMemory(std::wstring_view name) {
  CloseMemory();
  std::wstring n(name);
  mapping_.reset(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, n.c_str()));
  // Read before MapViewOfFile, which could replace the last error.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (!mapping_) return false;
  view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view_) {
    mapping_.reset();
    return false;
  }
  // A block of this name made by someone else may be smaller than ours.
  MEMORY_BASIC_INFORMATION info{};
  size_t region = VirtualQuery(view_, &info, sizeof info) ? info.RegionSize : 0;
  size_ = region < kBlockSize ? region : kBlockSize;
  // A block must hold at least the count; this also keeps size_ - 4 in Poke and Peek from wrapping
  // below zero.
  if (size_ < 4) {
    CloseMemory();
    return false;
  }
  if (!existed) std::memset(view_, 0, 4);
  return true;
}

void cMemoryMap::CloseMemory() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  size_ = 0;
  mapping_.reset();
}

bool cMemoryMap::Poke(std::wstring_view text) {
  if (!view_) return false;
  std::string bytes = text::ToAnsi(text);
  if (bytes.empty()) return false;
  // The count takes four bytes, so a full block of 65,535 bytes holds at most 65,531 bytes of
  // text.
  if (bytes.size() > size_ - 4) {
    errors::SetError(errors::kOverflow, L"text longer than the shared block");
    basCoreEngine::WriteErrorLog(L"(MemoryMap.Poke)");
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  std::memcpy(view_, count, 4);
  std::memcpy(view_ + 4, bytes.data(), bytes.size());
  return true;
}

std::wstring cMemoryMap::Peek() const {
  if (!view_) return {};
  uint8_t c[4];
  std::memcpy(c, view_, 4);  // read once: another process may change it meanwhile
  const int32_t n =
      int32_t(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24);
  if (n < 1) return {};
  if (size_t(n) > size_ - 4) {
    errors::SetError(errors::kBadFormat, L"stored length beyond the shared block");
    basCoreEngine::WriteErrorLog(L"(MemoryMap.Peek)");
    return {};
  }
  std::string bytes(reinterpret_cast<const char*>(view_) + 4, size_t(n));
  return text::FromAnsi(bytes);
}
