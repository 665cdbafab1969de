// A program base folder of its own for fuzz targets that work on files in
// the data and configuration folders, and its removal at exit.
#pragma once
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "foundation/os.h"
#include "foundation/program_folders.h"

// Makes "<temp>korvanta-<tag>-fuzz-<n>\" with its data and configuration
// folders and points the program's folders at it.
inline std::wstring MakeFuzzBaseFolder(const wchar_t* tag) {
  std::wstring p = os::TempFolder() + L"korvanta-" + tag + L"-fuzz-" +
                   std::to_wstring(os::MonotonicMilliseconds() % 1000000) + L"\\";
  SetBaseFolder(p);
  os::MakeFolders(DataFolder());
  os::MakeFolders(ConfigFolder());
  return p;
}

// Removes the files the target wrote, then the folders (empty by then).
inline void RemoveFuzzBaseFolder(const std::wstring& base,
                                 std::initializer_list<std::wstring> files) {
  for (const std::wstring& f : files) os::RemoveFile(f);
  os::RemoveFolder(DataFolder());
  os::RemoveFolder(ConfigFolder());
  os::RemoveFolder(base);
}
