/*
 * Derives the program's name from the executable's path, dropping the folder and the last
 * extension: demo.v2.exe gives demo.v2. A failed lookup gives an empty name.
 */
#include "controls/base/control_error.h"

#include <windows.h>

namespace controls {

std::wstring ProgramName() {
  wchar_t path[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring name(path, n);
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

}  // namespace controls
