// cRegistryCommon: the registry paths the inspection and clean-up code works
// with (each without its root; all but PoliciesExplorer end with a backslash),
// COM class look-ups, the removal of a COM class registration with backups,
// and whether the current user may write a root.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "foundation/reg_text.h"

class cRegistry;

class cRegistryCommon {
 public:
  cRegistryCommon();  // Windows builds only, as the operations below
  ~cRegistryCommon();
  cRegistryCommon(const cRegistryCommon&) = delete;
  cRegistryCommon& operator=(const cRegistryCommon&) = delete;

  // The catalogue (portable).
  static std::wstring Microsoft();
  static std::wstring Windows();
  static std::wstring WindowsNTWindows();
  static std::wstring WindowsNTLogon();
  static std::wstring WindowsNTCurrentVersion();
  static std::wstring InternetExplorer();
  static std::wstring ActiveXCompatibility();
  static std::wstring clsid();
  static std::wstring CurrentVersion();
  static std::wstring Explorer();
  static std::wstring ImageFileExecutionOptions();
  static std::wstring ControlPanel();
  static std::wstring ControlPanelNameSpace();
  static std::wstring ShellExecuteHooks();
  static std::wstring ShellExtensions();
  static std::wstring ShellExtensionsApproved();
  static std::wstring ShellFolders();
  static std::wstring SoftwareUninstallKey();
  static std::wstring PoliciesExplorer();
  static std::wstring CurrentControlSet();
  static std::wstring CurrentControlSetControl();
  static std::wstring CurrentControlSetSessionManager();
  static std::wstring CurrentControlSetKnownDLLs();
  static std::wstring CurrentControlSetPrintMonitors();
  static std::wstring CurrentControlSetSecurityProviders();
  static std::wstring CurrentControlSetLSA();
  static std::wstring WinlogonNotify();

  // A class identifier in braces, "{" 8-4-4-4-12 hexadecimal digits "}".
  static bool IsBracedGuid(std::wstring_view s);

  // Default value of HKEY_CLASSES_ROOT\CLSID\<class>\InprocServer32 (expanded).
  std::wstring GetFilePathFromCLSID(std::wstring_view strCLSID);
  // Default value of HKEY_CLASSES_ROOT\CLSID\<class>.
  std::wstring GetNameFromCLSID(std::wstring_view strCLSID);
  // Backs up and removes the class's ProgID, version-independent ProgID and
  // class key, in that order. Refuses a class identifier that is not a braced
  // GUID; a ProgID is removed only when it is one key name whose own CLSID
  // names this class. A key whose backup fails is left in place; an empty
  // backup name means no backup. True when every key that belonged to the
  // class was removed.
  bool RemoveCOM(RegistryClass udeClass, std::wstring_view strSection, std::wstring_view strParent,
                 std::wstring_view strCLSID, std::wstring_view strBackupFile);
  // Whether the current user may write under the root.
  bool IsRegistrySafe(RegistryClass ClassKey);

 private:
  std::unique_ptr<cRegistry> registry_;
};

// The program-wide instance, created on first use.
cRegistryCommon& RegistryCommon();
