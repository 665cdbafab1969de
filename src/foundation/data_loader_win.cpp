// The program's own resources, read from the running program file.
#include <windows.h>

#include <string>

#include "foundation/data_loader.h"

namespace basHelper {

Bytes ReadProgramResource(std::wstring_view name, std::wstring_view type) {
  const std::wstring n(name), t(type);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, n.c_str(), t.c_str());
  if (!info) return {};
  DWORD size = SizeofResource(module, info);
  HGLOBAL loaded = LoadResource(module, info);  // part of the image: nothing to free
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return {};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return Bytes(p, p + size);
}

}  // namespace basHelper
