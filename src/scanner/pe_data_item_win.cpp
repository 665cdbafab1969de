/*
 * Copies a data item out of the running program's own resources; the null module handle selects
 * the program's executable.
 */
#include <windows.h>

#include <string>

#include "scanner/pe_data_item.h"

namespace basPEDataItem {

std::vector<uint8_t> LoadProgramResource(std::wstring_view name) {
  // FindResourceW needs a terminated string, which a string_view does not guarantee.
  std::wstring n(name);
  HRSRC found = FindResourceW(nullptr, n.c_str(), L"CUSTOM");
  if (!found) return {};
  DWORD size = SizeofResource(nullptr, found);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* p = loaded ? LockResource(loaded) : nullptr;
  if (!p || size == 0) return {};
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + size);
}

}  // namespace basPEDataItem
