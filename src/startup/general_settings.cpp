/*
 * Loads the general settings from the settings file into one shared record, writes the editable
 * part back, and gives the user stores and threat actions a live view of that record. Reading also
 * writes: it counts starts, corrects strategy levels, stores level presets and runs one-time
 * migrations. Keys go through a shared INI object with a current section, so SettingsINI() is
 * called again after work that may have changed it. The base folder must be chosen before the
 * read, because default paths are built from it.
 */
#include "startup/general_settings.h"

#include <limits>

#include "actions/store_environment.h"
#include "actions/threat_action.h"
#include "detection/scan_presets.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/ini_profile.h"
#include "foundation/program_folders.h"
#include "scanner/road/scan_budget.h"
#include "startup/command_line.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"

namespace basDefender {
namespace {

// The stored level of one scan method: absent (-1) stores the presets of every
// level first; anything outside 2..4 becomes 2 and is corrected in the file.
int32_t ReadStrategyLevel(const wchar_t* key, int32_t scanMethod) {
  // A stored -1 counts as a missing key. Other bad levels are corrected without touching the
  // presets: 7 becomes 2, and so does 1, although a preset for level 1 is stored below.
  int32_t level = ReadNumber(key, L"-1");
  if (level == -1) {
    for (int32_t l = 1; l <= 4; ++l) {
      ScanSettingsRecord record;
      basCoreEngine::ApplyScanLevelPreset(record, scanMethod, l);
      SaveScanSettings(record, l, scanMethod);
      // These records are today's presets: the migrations of older records
      // must not rewrite them at their first read.
      SettingsINI();
      const std::wstring prefix =
          GetScanMethodKeyName(scanMethod) + L"." + std::to_wstring(l) + L".";
      WriteText(prefix + L"IgnoreCorruptedFile.1", L"1");
      WriteText(prefix + L"IdentifyUnknownPackedPE.1", L"1");
    }
    // The level is written only after all four presets: if an exception cuts the loop short, the
    // key is still missing and the next start stores the presets again.
    level = 2;
    WriteNumber(key, level);
  } else if (level < 2 || level > 4) {
    level = 2;
    WriteNumber(key, level);
  }
  return level;
}

// With create off the folder is only named, not made. The stored text is returned as it is, with
// no backslash added, so callers must not count on one.
std::wstring ReadFolder(const wchar_t* key, const std::wstring& def, bool create) {
  std::wstring folder = ReadText(key, def);
  if (create) FileFuncs().MakePath(folder);
  return folder;
}

// A switch turned off once: an "on" read while its marker "<key>Version" is
// below 1 is written off, and the marker set to 1.
bool ReadSwitchTurnedOffOnce(const std::wstring& key, bool fallback) {
  // With the key missing and a fallback of true, the first read writes marker 1 and switch 0 and
  // returns false. If the user later turns the switch on, the marker keeps that choice at the next
  // read.
  const bool on = ReadSwitch(key, fallback);
  if (!on || ReadNumber(key + L"Version", L"0") >= 1) return on;
  WriteText(key + L"Version", L"1");
  WriteText(key, L"0");
  return false;
}

}  // namespace

GeneralSettings& Settings() {
  static GeneralSettings settings;
  return settings;
}

std::wstring DefaultTempPath() {
  // The long form is taken before the backslash test, so "C:\Temp" gives "C:\Temp\~KTU\" with a
  // single separator.
  std::wstring temp = FileFuncs().GetLongPath(FileFuncs().GetWindowsTempPath());
  if (!temp.empty() && temp.back() != L'\\') temp += L'\\';
  return temp + L"~KTU\\";
}
std::wstring DefaultSubmitPath() { return BaseFolder() + L"Submit\\"; }
std::wstring DefaultQuarantinePath() { return BaseFolder() + L"Quarantine\\"; }
std::wstring DefaultRegistryBackupPath() {
  return basHelper2::GetAppFolder() + L"RegistryBackup\\";
}

namespace {

// The user stores read the general settings as they stand now.
class GeneralStoreSettings : public basStoreEnvironment::IUserStoreSettings {
 public:
  // Each getter asks Settings() anew, so a changed setting counts at the next call without
  // connecting the stores again.
  int32_t SystemLogMax() const override { return Settings().SystemLogMax; }
  std::wstring TempPath() const override { return Settings().TempPath; }
  std::wstring QuarantinePath() const override { return Settings().QuarantinePath; }
};

}  // namespace

void ConnectUserStores() {
  // Static because its address is handed over: a local object would leave the stores with a
  // dangling pointer once this function returns.
  static const GeneralStoreSettings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource([] {
    const SystemPathGlobals& p = SystemPaths();
    basStoreEnvironment::SystemFolders f;
    f.Windows = p.WindowsFolder;
    f.System = p.SystemFolder;
    f.Profile = p.ProfileFolder;
    f.Profiles = p.ProfilesRootFolder;
    f.Program = basHelper2::GetDataFolder();
    f.UserName = p.LogonUserName;
    f.ComputerName = p.LocalComputerName;
    return f;
  });
  // The threat actions read the settings and switches as they stand when they act.
  basCoreEngine::SetActionEnvironmentSource([] {
    basCoreEngine::ActionEnvironment e;
    e.RememberLastFile = Settings().RememberLastFile;
    e.RegistryBackupPath = Settings().RegistryBackupPath;
    e.NoRecoverInfectedFiles = Switches().NoRecoverInfectedFiles;
    return e;
  });
}

void SaveMainVersion(std::wstring_view version) {
  // Selects the section itself, so it does not depend on what the caller used last. The version is
  // written only when it differs, which spares the file a needless change.
  MainSettingsINI().SetSection(L"Korvanta");
  if (ReadText(L"MainVersion", L"") != version) WriteText(L"MainVersion", version);
}

int32_t ReadShieldQueueMax() {
  // Read as text, not as a number, so that ShieldQueueMaxOf alone decides what missing or
  // malformed text means.
  return basHelper2::ShieldQueueMaxOf(ReadText(basHelper2::kShieldQueueMaxKey, L""));
}

void ReadGeneralSettings(const GeneralSettingsServices& services) {
  ini_profile::ReadBatch batch;  // many keys: the file is read once
  GeneralSettings& s = Settings();
  basHelper2::EnsureSettingsFile();
  SettingsINI();

  int32_t usage = ReadNumber(L"UsageTimes", L"0");
  // The count stops at the 32-bit maximum, since adding 1 there would overflow. A new file reads 0
  // and becomes 1, which is below 2, so the first start also records the version.
  s.UsageTimes = usage == std::numeric_limits<int32_t>::max() ? usage : usage + 1;
  if (s.UsageTimes < 2) SaveMainVersion(services.VersionText);
  WriteNumber(L"UsageTimes", s.UsageTimes);

  s.SystemAssociations = ReadSwitch(L"SystemAssociations", false);
  s.ScanProgressMode = ReadRanged(L"ScanProgressMode", 1, 0, 2, 1);

  s.CreatedShortcut = ReadNumber(L"CreatedShortcut", L"0");
  // The callback is optional and runs only while the stored value is 0. If it fails, nothing is
  // written and the next start tries again.
  if (s.CreatedShortcut == 0 && services.CreateShortcuts && services.CreateShortcuts()) {
    SettingsINI();
    s.CreatedShortcut = 1;
    WriteText(L"CreatedShortcut", L"1");
  }

  s.SystemScanLogMax = ReadRanged(L"SystemScanLogMax", 100, 0, 2000, 100);
  s.SystemLogMax = ReadRanged(L"SystemLogMax", 500, 0, 5000, 500);
  s.UpdateExpireDays = ReadRanged(L"UpdateExpireDays", 100, 0, 200, 5);
  s.ScanBudgetMB = ReadRanged(L"ScanBudgetMB", 100, 1, 1000000, 100);
  s.ScanBudgetSizeFactor = ReadRanged(L"ScanBudgetSizeFactor", 4, 0, 1000, 4);
  s.ScanMaxEntries = ReadRanged(L"ScanMaxEntries", 100000, 1, 100000000, 100000);
  s.ScanMaxSeconds = ReadRanged(L"ScanMaxSeconds", 600, 1, 86400, 600);
  s.ScanMemoryEntryKB = ReadRanged(L"ScanMemoryEntryKB", 4096, 0, 262144, 4096);
  s.ScanMemoryBatchKB = ReadRanged(L"ScanMemoryBatchKB", 16384, 0, 1048576, 16384);
  s.RarMaxWindowMB = ReadRanged(L"RarMaxWindowMB", 256, 1, 65536, 256);
  s.ShieldQueueMax = ReadShieldQueueMax();
  s.Language = ReadText(L"Language", L"");

  // Two switches were turned off once for settings files of older versions.
  // Their markers read leniently: text that is no number is 0, so a damaged
  // marker reruns the migration instead of stopping start-up.
  s.UpdateCheckServerSpeed = ReadSwitchTurnedOffOnce(L"UpdateCheckServerSpeed", true);
  s.UpdateTryUnSelectedServers = ReadSwitch(L"UpdateTryUnSelectedServers", true);
  s.UpdateAllowUpdateTestVersions = ReadSwitch(L"UpdateAllowUpdateTestVersions", true);
  s.UpdateFinishOvewriteNextReboot =
      ReadSwitchTurnedOffOnce(L"UpdateFinishOvewriteNextReboot", false);

  s.SaveScanResults = ReadSwitch(L"SaveScanResults", true);
  s.ContineAtError = ReadSwitch(L"ContineAtError", true);
  s.RememberLastFile = ReadSwitch(L"RememberLastFile", true);
  s.ShowNotifications = ReadSwitch(L"ShowNotifications", true);
  s.RememberListviewColumns = ReadSwitch(L"RememberListviewColumns", true);

  // A file without either level holds no records of older versions, so the
  // shared threat-type migration has nothing to do.
  const bool fresh = ReadText(L"SystemScanStrategyLevel", L"").empty() &&
                     ReadText(L"RealtimeShieldStrategyLevel", L"").empty();
  // The fresh test has to come before these two calls, because each one writes its level key when
  // it is missing and the file would no longer look new.
  s.SystemScanStrategyLevel =
      ReadStrategyLevel(L"SystemScanStrategyLevel", basCoreEngine::kScanMethodSystem);
  s.RealtimeShieldStrategyLevel =
      ReadStrategyLevel(L"RealtimeShieldStrategyLevel", basCoreEngine::kScanMethodRealtime);
  if (fresh) WriteText(L"ThreatUnifiedTypesVersion", L"1");

  s.TempPath = ReadFolder(L"TempPath", DefaultTempPath(), false);
  s.SubmitPath = ReadFolder(L"SubmitPath", DefaultSubmitPath(), true);
  s.QuarantinePath = ReadFolder(L"QuarantinePath", DefaultQuarantinePath(), true);
  s.RegistryBackupPath = ReadFolder(L"RegistryBackupPath", DefaultRegistryBackupPath(), true);

  if (ReadNumber(L"CustomFolderIcon", L"0") == 1) WriteText(L"CustomFolderIcon", L"0");
  s.UseKorvantaService = ReadSwitch(L"UseKorvantaService", true);
  MainSettingsINI().SetDefault(L"");
}

// Call it only after ReadGeneralSettings, or the record's initial values replace the user's. The
// start count, shortcut mark, language, strategy levels, context-menu and service switches are not
// written here. Values are not range-checked on the way out; a new editable setting needs a line
// here and in the reader.
void SaveGeneralSettings() {
  const GeneralSettings& s = Settings();
  SettingsINI();
  WriteText(L"TempPath", s.TempPath);
  WriteText(L"SubmitPath", s.SubmitPath);
  WriteText(L"QuarantinePath", s.QuarantinePath);
  WriteText(L"RegistryBackupPath", s.RegistryBackupPath);
  WriteNumber(L"SystemScanLogMax", s.SystemScanLogMax);
  WriteNumber(L"SystemLogMax", s.SystemLogMax);
  WriteNumber(L"UpdateExpireDays", s.UpdateExpireDays);
  WriteNumber(L"ScanBudgetMB", s.ScanBudgetMB);
  WriteNumber(L"ScanBudgetSizeFactor", s.ScanBudgetSizeFactor);
  WriteNumber(L"ScanMaxEntries", s.ScanMaxEntries);
  WriteNumber(L"ScanMaxSeconds", s.ScanMaxSeconds);
  WriteNumber(L"ScanMemoryEntryKB", s.ScanMemoryEntryKB);
  WriteNumber(L"ScanMemoryBatchKB", s.ScanMemoryBatchKB);
  WriteNumber(L"RarMaxWindowMB", s.RarMaxWindowMB);
  WriteNumber(L"ShieldQueueMax", s.ShieldQueueMax);
  WriteSwitch(L"UpdateCheckServerSpeed", s.UpdateCheckServerSpeed);
  WriteSwitch(L"UpdateTryUnSelectedServers", s.UpdateTryUnSelectedServers);
  WriteSwitch(L"UpdateAllowUpdateTestVersions", s.UpdateAllowUpdateTestVersions);
  WriteSwitch(L"UpdateFinishOvewriteNextReboot", s.UpdateFinishOvewriteNextReboot);
  WriteSwitch(L"SaveScanResults", s.SaveScanResults);
  WriteSwitch(L"ContineAtError", s.ContineAtError);
  WriteSwitch(L"RememberLastFile", s.RememberLastFile);
  WriteSwitch(L"ShowNotifications", s.ShowNotifications);
  WriteSwitch(L"RememberListviewColumns", s.RememberListviewColumns);
  WriteNumber(L"ScanProgressMode", s.ScanProgressMode);
}

ScanBudgetLimits ScanBudgetFromSettings(const GeneralSettings& s) {
  ScanBudgetLimits l;
  // Widened before multiplying: from 2048 MB on, the byte count no longer fits a signed 32-bit
  // integer, and the setting may reach 1000000. The default 100 gives 104857600 bytes. Factor,
  // entries and seconds pass unscaled.
  l.WrittenBase = static_cast<int64_t>(s.ScanBudgetMB) * 1024 * 1024;
  l.WrittenFactor = s.ScanBudgetSizeFactor;
  l.Entries = s.ScanMaxEntries;
  l.Seconds = s.ScanMaxSeconds;
  l.MemoryEntryBytes = static_cast<int64_t>(s.ScanMemoryEntryKB) * 1024;
  l.MemoryBatchBytes = static_cast<int64_t>(s.ScanMemoryBatchKB) * 1024;
  return l;
}

}  // namespace basDefender
