#include <windows.h>

#include "foundation/helper2_system.h"
#include "foundation/privilege.h"

namespace basHelper2 {

bool IsSafeModeBoot() {
  int mode = GetSystemMetrics(SM_CLEANBOOT);
  return mode == 1 || mode == 2;
}

void EnableDebugPrivilege(bool enable) {
  cPrivilege privilege;
  privilege.EnablePrivilege(kPrivilegeDebug, enable);
}

}  // namespace basHelper2
