/*
 * Copies a resource of type "CUSTOM" out of the running program's own module; the locked bytes
 * belong to that module, so the caller gets a copy and nothing is released.
 */
#include <windows.h>

#include "detection/system_files_blob.h"

namespace basDetectionDataItem {

std::vector<uint8_t> LoadPlatformResource(std::wstring_view name) {
  std::wstring n(name);
  HRSRC info = FindResourceW(nullptr, n.c_str(), L"CUSTOM");
  if (!info) return {};
  HGLOBAL loaded = LoadResource(nullptr, info);
  DWORD size = SizeofResource(nullptr, info);
  const void* p = loaded ? LockResource(loaded) : nullptr;
  if (!p || size == 0) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + size);
}

}  // namespace basDetectionDataItem
