// Enabling and disabling one privilege in the program's own access token
// (Windows builds only).
#pragma once
#include <string>
#include <string_view>

// The privileges the program switches, by index (the udeSecurityName argument).
enum PrivilegeIndex : int {
  kPrivilegeRestore = 0,        // "SeRestorePrivilege"
  kPrivilegeBackup = 1,         // "SeBackupPrivilege"
  kPrivilegeShutdown = 2,       // "SeShutdownPrivilege"
  kPrivilegeDebug = 3,          // "SeDebugPrivilege"
  kPrivilegeTakeOwnership = 4,  // "SeTakeOwnershipPrivilege"
};

class cPrivilege {
 public:
  // The platform name of an index; empty for an index outside the table.
  static std::wstring PrivilegeName(int udeSecurityName);
  // True when the token adjustment succeeded. The platform also reports success
  // when the process does not hold the privilege, so true does not prove it is on.
  bool EnablePrivilege(int udeSecurityName, bool blnEnable);
  bool EnablePrivilegeEx(std::wstring_view seName, bool blnEnable);
  // Enables the privilege and answers whether the token now holds it on: false
  // also when the process does not hold the privilege at all (a hive save
  // without the backup privilege would only fail later).
  bool EnableHeldPrivilege(int udeSecurityName);

 private:
  static bool Adjust(std::wstring_view seName, bool blnEnable, bool* all_assigned);
};
