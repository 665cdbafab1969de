/*
 * Resolves shortcuts, reads the boot mode and switches a privilege in independent calls, of which
 * only the first catches exceptions.
 */
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/helper2_system.h"
#include "foundation/privilege.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"

namespace basHelper2 {

bool ResolveShortcutTarget(const std::wstring& folder, std::wstring& path) {
  try {
    if (!text::EndsWithNoCase(path, L".lnk")) return false;
    // Joined without a separator, so folder must end in one; path keeps the prefix even if nothing
    // opens.
    if (!CanOpenFile(path)) path = folder + path;
    if (CanOpenFile(path)) {
      // Declared before link so that it is destroyed after it.
      win::ComInit com;
      cShellLink link;
      if (link.Resolve(path, 3, nullptr, 0)) path = link.TargetFile();
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ResolveShortcutTarget)");
    return false;
  }
}

bool IsSafeModeBoot() {
  int mode = GetSystemMetrics(SM_CLEANBOOT);
  return mode == 1 || mode == 2;
}

void EnableDebugPrivilege(bool enable) {
  cPrivilege privilege;
  privilege.EnablePrivilege(kPrivilegeDebug, enable);
}

}  // namespace basHelper2
