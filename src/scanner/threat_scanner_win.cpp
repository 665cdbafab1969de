#include <memory>

#include "foundation/shell_link.h"
#include "scanner/threat_scanner.h"

namespace scanner_platform {

std::function<bool(const std::wstring&, std::wstring&)> MakeShortcutResolver() {
  // One link object per scanner, made on first use and kept.
  auto link = std::make_shared<std::unique_ptr<cShellLink>>();
  return [link](const std::wstring& file, std::wstring& target) {
    if (!*link) *link = std::make_unique<cShellLink>();
    // 3: no user interface, any match.
    if (!(*link)->Resolve(file, 3, nullptr, 0)) return false;
    target = (*link)->TargetFile();
    return true;
  };
}

}  // namespace scanner_platform

#include <windows.h>

#include "foundation/file_funcs.h"

namespace scanner_platform {

void DeleteTree(const std::wstring& path) { FileFuncs().DeleteAll(path, false, false); }

bool IsLink(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  const DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace scanner_platform
