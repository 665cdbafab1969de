// cSystemAutoStartup: the places from which Windows starts programs at boot or
// log-on (run keys, the comma lists of Winlogon and Windows, the two Startup
// folders) and the other load points of the system (KnownDLLs, Winlogon
// notify packages, print monitors, security providers and LSA packages, the
// COM objects Explorer and the browser load; load_points_win.cpp). Lists,
// adds, and removes after a backup.
//
// The location table, names and text rules are portable (autostart.cpp);
// everything that reaches the registry or the file system is Windows-only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reg_text.h"

// The location codes; 20 to 22 are not used.
enum AutoStartupType : int32_t {
  kStartupCurrentUserRun = 0,
  kStartupCurrentUserRunOnce = 1,
  kStartupCurrentUserPolicies = 2,
  kStartupMachineRun = 3,
  kStartupMachineRunOnce = 4,
  kStartupMachineRunOnceSetup = 5,
  kStartupMachineRunServices = 6,
  kStartupMachineRunServicesOnce = 7,
  kStartupMachinePolicies = 8,
  kStartupDefaultRun = 9,
  kStartupDefaultRunOnce = 10,
  kStartupAppInitDlls = 11,
  kStartupShell = 12,
  kStartupAppSetup = 13,
  kStartupUIHost = 14,
  kStartupLoad = 15,
  kStartupRun = 16,
  kStartupUserinit = 17,
  kStartupCurrentUserFolder = 18,
  kStartupAllUsersFolder = 19,
  kStartupKnownDlls = 23,
  kStartupWinlogonNotify = 24,
  kStartupPrintMonitor = 25,
  kStartupSecurityProviders = 26,
  kStartupLSAAuthentication = 27,
  kStartupLSANotification = 28,
  kStartupLSASecurity = 29,
  kStartupShellServiceObjectDelayLoad = 30,
  kStartupProtocolFilter = 31,
  kStartupProtocolHandler = 32,
  kStartupDesktopComponent = 33,
  kStartupActiveSetup = 34,
  kStartupSharedTaskScheduler = 35,
  kStartupApprovedShellExtension = 36,
  kStartupColumnHandler = 37,
};

// One registry location of types 0 to 17.
struct cSystemAutoStartupBase {
  RegistryClass RootClass = 0;
  std::wstring Key;  // value list: the key path; comma list: the value name
  int32_t AutoStartupType = 0;
  bool Extended = false;  // a comma list
  std::wstring Section;   // comma list: the key path; empty for a value list
};

// One entry.
struct cSystemAutoStartupInfo {
  int32_t udeAutoStartupType = 0;
  RegistryClass Root = 0;
  std::wstring strSection;
  std::wstring strKey;
  std::wstring strValue;
  std::wstring strArguments;
  bool operator==(const cSystemAutoStartupInfo&) const = default;
};

// A zero-based list of entries; a null element stands for "none found".
using AutoStartupList = std::vector<std::shared_ptr<cSystemAutoStartupInfo>>;

class cRegistry;
class cRegistryCommon;

class cSystemAutoStartup {
 public:
  // --- Key properties (key paths end with "\") ---
  static std::wstring SystemAutoStartupKey();
  static std::wstring SystemAutoStartupOnceKey();
  static std::wstring SystemAutoStartupOnceSetupKey();
  static std::wstring SystemAutoStartupServiceKey();
  static std::wstring SystemAutoStartupServiceOnceKey();
  static std::wstring SystemAutoStartupShellServiceObjectDelayLoadKey();
  static std::wstring SystemAutoStartupServicePoliciesRunKey();
  static std::wstring SystemAutoStartupNTLoadKey() { return L"Load"; }
  static std::wstring SystemAutoStartupNTRunKey() { return L"Run"; }
  static std::wstring SystemAutoStartupNTUserInitKey() { return L"Userinit"; }
  static std::wstring SystemAutoStartupNTShellKey() { return L"Shell"; }
  static std::wstring SystemAutoStartupNTAppSetupKey() { return L"AppSetup"; }
  static std::wstring SystemAutoStartupNTUIHostKey() { return L"UIHost"; }
  static std::wstring SystemAutoStartupWindowsAppInitDllsKey() { return L"AppInit_DLLs"; }
  static std::wstring DefaultAutoStartupKey();
  static std::wstring DefaultAutoStartupOnceKey();

  // The display name of a location; empty for 20 to 23, 25 and unknown codes.
  static std::wstring GetAutoStartupName(int32_t udeAutoStartupType);
  // The 18 registry locations in collection order: 0 ... 10, 15, 16, 17, 12, 13, 14, 11.
  static const std::vector<cSystemAutoStartupBase>& AutoStartupBases();
  // A location by the decimal text of its type; nullptr when there is none.
  static const cSystemAutoStartupBase* FindAutoStartupBase(std::wstring_view key);
  // The first entry of the given type; nullptr when there is none.
  static std::shared_ptr<cSystemAutoStartupInfo> FindAutoStartup(const AutoStartupList& ucmStartups,
                                                                 int32_t udeAutoStartupType);

  // --- Text rules ---
  // The text without its leading and trailing blanks.
  static std::wstring TrimBlanks(std::wstring_view text);
  // The items of a comma list that are not blank, each as written.
  static std::vector<std::wstring> CommaItems(std::wstring_view text);
  // The list less every item whose trimmed text equals the item (case
  // ignored); the other items stay as written. An empty item changes nothing.
  static std::wstring RemoveCommaItem(std::wstring_view list, std::wstring_view item);
  // The arguments a Startup shortcut gets for a command line: from its first
  // "/" on, else from the blank after ".exe " on, else none.
  static std::wstring ShortcutArguments(std::wstring_view command_line);
  // Every occurrence of what replaced by with, case ignored; an empty what
  // replaces nothing.
  static std::wstring ReplaceNoCase(std::wstring_view text, std::wstring_view what,
                                    std::wstring_view with);

#ifdef _WIN32
  cSystemAutoStartup();
  ~cSystemAutoStartup();
  cSystemAutoStartup(const cSystemAutoStartup&) = delete;
  cSystemAutoStartup& operator=(const cSystemAutoStartup&) = delete;

  cRegistry& Registry() { return *registry_; }
  std::wstring CurrentUserMenuStartup();
  std::wstring AllUserMenuStartup();

  bool AddUpdateAutoStartup(int32_t udeAutoStartupType, std::wstring_view strKey,
                            std::wstring_view strFile, std::wstring_view strOldFile);
  // Every entry of types 0 to 19; one null element when none is found.
  void LoadAutoStartups(AutoStartupList& ucmAutoStartups);
  void RemoveAutoStartup(const cSystemAutoStartupInfo& udtAutoStartup);
  void RemoveAutoStartupAndBackup(int32_t udeAutoStartupType, std::wstring_view strKey,
                                  std::wstring_view strBackupFile, std::wstring_view strValue);
  void RemoveAutoStartupEx(int32_t udeAutoStartupType, std::wstring_view strKey);

  // --- Other load points (load_points_win.cpp) ---
  bool DoesKnownDllExist(std::wstring_view strKey);
  bool AddUpdateKnownDll(std::wstring_view strKey, std::wstring_view strFile,
                         std::wstring& strResult);
  bool LoadKnownDlls(AutoStartupList& ucmKnownDlls);
  bool DeleteKnownDll(std::wstring_view strKey, std::wstring_view strBackupFile);
  bool DoesPrintMonitorExist(std::wstring_view strKey);
  bool AddUpdatePrintMonitor(std::wstring_view strKey, std::wstring_view strFile,
                             std::wstring& strResult);
  bool LoadPrintMonitors(AutoStartupList& ucmPrintMonitors);
  bool DeletePrintMonitor(std::wstring_view strKey, std::wstring_view strBackupFile);
  bool LoadWinlogonNotifies(AutoStartupList& ucmWinlogonNotifies);
  bool DeleteWinlogonNotify(std::wstring_view strKey, std::wstring_view strBackupFile);
  static void GetLSASectionKey(int32_t udeAutoStartupType, std::wstring& strSection,
                               std::wstring& strKey);
  bool LoadLSAs(int32_t udeAutoStartupType, AutoStartupList& ucmLSAs);
  bool DeleteLSA(int32_t udeAutoStartupType, std::wstring_view strKey,
                 std::wstring_view strBackupFile);
  bool LoadExplorers(int32_t& udeStartupType, AutoStartupList& ucmExplorers);
  static void GetExplorerSectionKey(int32_t udeStartupType, RegistryClass& udeClass,
                                    std::wstring& strSection);
  bool DeleteExplorer(int32_t udeStartupType, std::wstring_view strKey,
                      std::wstring_view strBackupFile);

 private:
  void LoadValueList(RegistryClass root, const std::wstring& key, int32_t type,
                     std::wstring_view skip, AutoStartupList& list);
  void LoadExtendedValue(RegistryClass root, const std::wstring& key, const std::wstring& name,
                         int32_t type, AutoStartupList& list);
  void LoadStartupFolder(const std::wstring& folder, int32_t type, AutoStartupList& list);
  // The value's text (numbers in decimal); raw keeps expandable texts as stored.
  std::wstring ReadText(RegistryClass root, const std::wstring& key, const std::wstring& name,
                        bool raw = false);
  // Rewrites a comma list without one item (after its backup); the value
  // keeps its type. False when nothing was written.
  bool RemoveListItem(RegistryClass root, const std::wstring& key, const std::wstring& name,
                      std::wstring_view item, std::wstring_view backup);
  std::wstring GetCLSIDServerPath(const std::wstring& clsid);
  // The full path of a file named in the registry.
  static std::wstring FullPath(const std::wstring& file);
  bool SelectLSAValue(int32_t type, std::wstring& separator);
  bool SelectExplorerLocation(int32_t type, bool& subkeys, std::wstring& value_name);

  std::unique_ptr<cRegistry> registry_;
#endif
};

#ifdef _WIN32
// The program-wide instance, made on first use.
cSystemAutoStartup& SystemAutoStartup();
#endif
