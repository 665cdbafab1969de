// The general keys of the settings file "Korvanta.cfg", section "Korvanta":
// read once per start into program-wide variables named after the keys,
// changed by the windows, written back by SaveGeneralSettings.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scanner/road/scan_budget.h"

struct GeneralSettings {
  int32_t UsageTimes = 0;
  bool SystemAssociations = false;
  int32_t ScanProgressMode = 1;
  int32_t CreatedShortcut = 0;
  int32_t SystemScanLogMax = 100;
  int32_t SystemLogMax = 500;
  int32_t UpdateExpireDays = 100;
  bool UpdateCheckServerSpeed = true;
  bool UpdateTryUnSelectedServers = true;
  bool UpdateAllowUpdateTestVersions = true;
  bool UpdateFinishOvewriteNextReboot = false;
  bool SaveScanResults = true;
  bool ContineAtError = true;
  bool RememberLastFile = true;
  bool ShowNotifications = true;
  bool RememberListviewColumns = true;
  int32_t SystemScanStrategyLevel = 2;
  int32_t RealtimeShieldStrategyLevel = 2;
  std::wstring TempPath;
  std::wstring SubmitPath;
  std::wstring QuarantinePath;
  std::wstring RegistryBackupPath;
  bool UseKorvantaService = true;
  // The work one top-level file may cause in a scan: megabytes written
  // beyond ScanBudgetSizeFactor times its size, entries, seconds.
  int32_t ScanBudgetMB = 100;
  int32_t ScanBudgetSizeFactor = 4;
  int32_t ScanMaxEntries = 100000;
  int32_t ScanMaxSeconds = 600;
  // Container entries up to ScanMemoryEntryKB kilobytes are scanned from
  // memory, up to ScanMemoryBatchKB kept at once; larger ones go through a
  // file (0: every entry with content does).
  int32_t ScanMemoryEntryKB = 4096;
  int32_t ScanMemoryBatchKB = 16384;
  // The largest RAR 5 dictionary (MB) unpacked; entries needing more are
  // reported as not fully scanned.
  int32_t RarMaxWindowMB = 256;
  // The most objects real-time protection keeps waiting for their scan; the
  // changes reported beyond are counted as lost (the user is told to scan).
  int32_t ShieldQueueMax = 10000;
  // The interface language file the windows apply: a file of the program's
  // "Languages" folder or a path; empty for the built-in texts.
  std::wstring Language;
};

namespace basDefender {

GeneralSettings& Settings();

// What the general-settings read needs from the rest of start-up.
struct GeneralSettingsServices {
  // The program's version text, recorded under "MainVersion" on the first start.
  std::wstring VersionText;
  // Makes the safe-mode and uninstall shortcuts in the program folder; true
  // when done. Not set: the shortcuts stay to be made by a later start.
  std::function<bool()> CreateShortcuts;
};

// The start-up read of every general key (creating the file, the first-start
// presets of both scan methods and the working folders as it goes).
void ReadGeneralSettings(const GeneralSettingsServices& services);

// "ShieldQueueMax" of the settings file the shared accessor points at, in its
// range (also read by the protection server, which keeps as many changes).
int32_t ReadShieldQueueMax();

// Points the user stores at the general settings ("SystemLogMax",
// "TempPath") and at the program-wide system folders and names, and the
// threat actions at theirs ("RememberLastFile", "RegistryBackupPath",
// "/NoRecoverInfectedFiles").
void ConnectUserStores();

// Writes the keys the options and update windows change.
void SaveGeneralSettings();

// Writes "MainVersion" when it differs from version.
void SaveMainVersion(std::wstring_view version);

// The scan budget the settings give (see the Scan* keys).
ScanBudgetLimits ScanBudgetFromSettings(const GeneralSettings& s);

// Defaults of the folder keys.
std::wstring DefaultTempPath();
std::wstring DefaultSubmitPath();
std::wstring DefaultQuarantinePath();
std::wstring DefaultRegistryBackupPath();

}  // namespace basDefender
