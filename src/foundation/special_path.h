// Shell special folders by CSIDL number (Windows builds only).
#pragma once
// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "foundation/win_handles.h"

class cSpecialPath {
 public:
  void SetWndOwner(HWND owner) { owner_ = owner; }
  // The shell's memory allocator, obtained on first use and kept.
  IMalloc* Allocator();
  // File-system path of an item list; empty when the shell cannot give one.
  std::wstring PathFromPidl(LPCITEMIDLIST pidl);
  // The folder without a trailing backslash (unless a drive root); empty when the
  // platform has no such folder.
  std::wstring SpecialFolderLocation(int csidl);

 private:
  HWND owner_ = nullptr;
  win::ComPtr<IMalloc> allocator_;
};
