#include <windows.h>
// Headers that need windows.h before them.
#include <shobjidl.h>

#include "foundation/shell_link.h"
#include "foundation/win_handles.h"
#include "scanner/road/threat_scanner.h"

namespace scanner_platform {

std::function<bool(const std::wstring&, std::wstring&)> MakeShortcutResolver() {
  return [](const std::wstring& file, std::wstring& target) {
    // What the shortcut stores, nothing more: no search for a moved target,
    // no link tracking, no window, and the user's shortcut is not rewritten.
    const uint32_t flags = SLR_NO_UI | SLR_NOUPDATE | SLR_NOSEARCH | SLR_NOTRACK;
    // The link object needs COM on the scanning thread; a worker of the
    // headless scan has not entered it (elsewhere this only counts once more).
    win::ComInit com;
    // One link object per shortcut, so a file that does not load leaves no
    // earlier shortcut's target behind.
    cShellLink link;
    // A target that is not there is still the target (the scan finds it
    // missing); a file that is no shortcut leaves the new object empty.
    link.Resolve(file, flags, nullptr, 0);
    try {
      target = link.TargetFile();
    } catch (...) {
      return false;
    }
    return !target.empty();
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
