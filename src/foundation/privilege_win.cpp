/*
 * Switches one privilege in the process's own token: an index becomes a platform name, the name a
 * LUID, and the LUID goes into a single token adjustment. The public methods that switch a
 * privilege all end in Adjust and differ in whether they ask if it was really assigned.
 */
#include <windows.h>

#include "foundation/privilege.h"
#include "foundation/win_handles.h"

std::wstring cPrivilege::PrivilegeName(int udeSecurityName) {
  switch (udeSecurityName) {
    case kPrivilegeRestore:
      return L"SeRestorePrivilege";
    case kPrivilegeBackup:
      return L"SeBackupPrivilege";
    case kPrivilegeShutdown:
      return L"SeShutdownPrivilege";
    case kPrivilegeDebug:
      return L"SeDebugPrivilege";
    case kPrivilegeTakeOwnership:
      return L"SeTakeOwnershipPrivilege";
    default:
      return L"";
  }
}

bool cPrivilege::EnablePrivilege(int udeSecurityName, bool blnEnable) {
  std::wstring name = PrivilegeName(udeSecurityName);
  if (name.empty()) return false;  // nothing to look up; the token stays untouched
  return EnablePrivilegeEx(name, blnEnable);
}

bool cPrivilege::EnablePrivilegeEx(std::wstring_view seName, bool blnEnable) {
  return Adjust(seName, blnEnable, nullptr);
}

bool cPrivilege::EnableHeldPrivilege(int udeSecurityName) {
  std::wstring name = PrivilegeName(udeSecurityName);
  bool assigned = false;
  // The order matters: assigned is set only by an Adjust that succeeded, so it is read last.
  return !name.empty() && Adjust(name, true, &assigned) && assigned;
}

bool cPrivilege::Adjust(std::wstring_view seName, bool blnEnable, bool* all_assigned) {
  win::Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
    return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  // A view need not end in a null character, so the name is copied into a string for the call.
  if (!LookupPrivilegeValueW(nullptr, std::wstring(seName).c_str(), &tp.Privileges[0].Luid))
    return false;
  tp.Privileges[0].Attributes = blnEnable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous{};
  DWORD previous_size = sizeof(previous);
  // GetLastError has to be read directly after this call, before another platform call can
  // overwrite it.
  if (!AdjustTokenPrivileges(token.get(), FALSE, &tp, sizeof(tp), &previous, &previous_size))
    return false;
  // Success with ERROR_NOT_ALL_ASSIGNED: the token does not hold the privilege.
  if (all_assigned) *all_assigned = GetLastError() == ERROR_SUCCESS;
  return true;
}
