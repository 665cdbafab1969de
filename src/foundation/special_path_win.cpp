/*
 * Turns a CSIDL into a path: the shell gives an item list, PathFromPidl converts it, then the list
 * is freed.
 */
#include "foundation/special_path.h"

IMalloc* cSpecialPath::Allocator() {
  if (!allocator_) SHGetMalloc(allocator_.put());
  return allocator_.get();
}

std::wstring cSpecialPath::PathFromPidl(LPCITEMIDLIST pidl) {
  wchar_t buf[MAX_PATH + 1] = {};
  if (!pidl || !SHGetPathFromIDListW(pidl, buf)) return {};
  return std::wstring(buf, wcsnlen(buf, MAX_PATH));
}

std::wstring cSpecialPath::SpecialFolderLocation(int csidl) {
  LPITEMIDLIST pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner_, csidl, &pidl)) || !pidl) return {};
  std::wstring path = PathFromPidl(pidl);
  // The list belongs to this caller; without an allocator, CoTaskMemFree releases it.
  if (IMalloc* m = Allocator())
    m->Free(pidl);
  else
    CoTaskMemFree(pidl);
  return path;
}
