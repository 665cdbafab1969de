/*
 * Cuts the program file's path into a title and a folder by its separators.
 */
#include "foundation/program_file.h"

#include <algorithm>

#include "foundation/os.h"

namespace os {

std::wstring ProgramFileTitle() {
  std::wstring name = ProgramFilePath();
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  // The folder is already gone, so a dot in a folder name cannot pass for the extension; "a.b.exe"
  // gives "a.b".
  size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring ProgramFolder() {
  std::wstring path = ProgramFilePath();
  std::replace(path.begin(), path.end(), L'/', L'\\');
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace os
