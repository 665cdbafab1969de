// The uninstall (Win32).
#include <windows.h>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/pending_threats.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "detection/file_type.h"
#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_types_config.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_search.h"
#include "foundation/helper2_system.h"
#include "foundation/os.h"
#include "foundation/shell_wait.h"
#include "foundation/program_folders.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/context_menu.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "startup/shield_control.h"
#include "startup/shortcuts.h"
#include "startup/uninstall.h"

namespace basDefender {
namespace {

// Files no module of this program reads or writes any more, left by older
// versions or by the legacy service.
constexpr wchar_t kBehaviourDefenceRulesName[] = L"KorvantaCore.kpd";
constexpr wchar_t kAppLogoInfoName[] = L"KorvantaInfo.dat";
constexpr wchar_t kServiceFileName[] = L"KorvantaService.exe";
constexpr wchar_t kServiceLogName[] = L"KorvantaServiceLog.txt";
constexpr wchar_t kShieldLogName[] = L"KorvantaShieldLog.txt";
constexpr wchar_t kTypeLibInfoName[] = L"TLBINF32.DLL";
constexpr wchar_t kUnrarName[] = L"unrar.dll";
// The submission folder's mail of the last report.
constexpr wchar_t kReportMailName[] = L"~KorvantaRpt.eml";

void Kill(const std::wstring& file) { FileFuncs().SafeKill(file); }

// Deletes the files of one pattern through the shell, silently and not into
// the recycle bin.
void DeleteMatching(const std::wstring& folder, const wchar_t* pattern) {
  FileFuncs().DeleteAll(folder + pattern, false, false);
}

// The program's own files of a folder a setting names, then the folder when
// that left it empty; user files stay, and so does their folder.
void ClearDataFolder(const std::wstring& setting, std::initializer_list<const wchar_t*> patterns,
                     std::initializer_list<std::wstring> files) {
  if (!IsClearableDataFolder(setting)) {
    errors::SetError(errors::kBadFileName, L"folder not cleared: \"" + setting + L"\"");
    basCoreEngine::WriteErrorLog(L"(Uninstall)", true);
  } else {
    const std::wstring folder = WithTrailingBackslash(setting);
    for (const wchar_t* pattern : patterns) DeleteMatching(folder, pattern);
    for (const std::wstring& name : files) Kill(folder + name);
    os::RemoveFolder(folder);
  }
}

void RemoveUserData() {
  Kill(basHistories::GetOldHistoryFilePath());
  Kill(basHistories::GetHistoryFilePath());
  Kill(basShortcuts::GetShortcutFilePath());
  Kill(basSystemChangeAutoActions::GetSystemChangeAutoActionFilePath());
  Kill(basExcludeFiles::GetUserExcludeFilePath());
  Kill(basFileSystemAutoActions::GetFileSystemAutoActionFilePath());
  Kill(basQuarantines::GetOldQuarantineListPath());
  Kill(basPendingThreats::GetPendingThreatFilePath());
  Kill(basPendingRebootFiles::GetPendingRebootFilePath());
  Kill(basSchedules::GetScheduleFilePath());
  // The quarantine folder is a setting: it may be a folder of the user's.
  Kill(basQuarantines::GetQuarantineListPath());
  ClearDataFolder(Settings().QuarantinePath, {L"*.quax", L"*.qua"}, {});
  ClearDataFolder(Settings().SubmitPath, {L"*.krf"}, {kReportMailName});
  Kill(basCoreEngine::GetUserCachePath());
  Kill(basCoreEngine::GetUserCacheDepthPath());
}

// The database files are named by the registry; a start that went straight
// to the uninstall has not read it yet. Without its file there is nothing
// to read (reading would write the defaults).
void EnsureDatabaseRegistry() {
  if (basThreatDBCacheFile::ThreatDBRegistry.GroupCount > 0) return;
  if (os::FileExists(basThreatDBCacheFile::GetThreatDBRegistryPath()))
    basThreatDBCacheFile::LoadThreatDBRegistry();
}

// The cache files of every group: ClearDBCaches deletes only the caches that
// are open, and a start that went straight to the uninstall opened none.
void DeleteDatabaseCaches() {
  const ThreatDBRegistryRecord& r = basThreatDBCacheFile::ThreatDBRegistry;
  for (int32_t i = 0; i < r.GroupCount && i < static_cast<int32_t>(r.Groups.size()); ++i) {
    const std::wstring& cache = r.Groups[static_cast<size_t>(i)].CacheFile;
    if (cache.find(L'\\') != std::wstring::npos) Kill(cache);  // a prepared, whole path
  }
}

void DeleteExtensions(const std::wstring& folder) {
  cSearchCore search;
  search.SetReturnArrary(true);
  search.SetFileIndex(0);
  search.SearchForFilesEx(folder, false, L"KorvantaExtension*.kpi", L"");
  for (int32_t i = search.FileIndex(); i < search.FoundFileCount(); ++i) {
    const std::wstring f = search.FoundFile(i);
    if (!f.empty()) Kill(f);
  }
}

// Starts the batch hidden by its quoted path through the system's own
// command processor, not one the environment or the program folder names.
bool StartBatch(const std::wstring& batch) {
  const std::wstring shell = SystemPaths().SystemFolder + L"cmd.exe";
  return StartCommandLine(L"\"" + shell + L"\" /d /c \"\"" + batch + L"\"\"", SW_HIDE,
                          L"(Uninstall)");
}

void RunSteps() {
  const std::wstring app = basHelper2::GetAppFolder();
  // 1 to 3. Shell places.
  SetAutoRun(false, true, nullptr);
  for (int32_t place : {kPlaceDesktop, kPlaceQuickLaunch, kPlaceStartupMenu})
    SetShortcut(false, place, nullptr);
  SetExplorerContextMenu(false);
  // 4. Branding, settings, manual.
  Kill(GetOEMFilePath());
  Kill(GetSettingsFilePath());
  Kill(GetManualFilePath());
  // 5. The user's data, when wanted.
  if (MessageBoxW(nullptr, L"是否删除相关数据(隔离文件、日程计划等)？", GetAppTitle().c_str(),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
    RemoveUserData();
  // 6, 7.
  Kill(basProvocativeHeuristic::GetRuleFilePath());
  Kill(basRecoverInfectedFiles::GetRepairRecipeFilePath());
  basHelper::DeleteManifest();
  // 8.
  for (const std::wstring& name : ProgramFolderShortcutNames()) Kill(app + name);
  // 9. The database.
  EnsureDatabaseRegistry();
  basCoreEngine::ClearDBCaches();
  DeleteDatabaseCaches();
  basCoreEngine::KillDBFiles(true, 0);
  // 10.
  Kill(basThreatDBCacheFile::GetThreatDBRegistryPath());
  Kill(DataFolder() + kBehaviourDefenceRulesName);
  Kill(basExcludeFiles::GetCoreExcludeFilePath());
  Kill(basCoreEngine::GetSystemCachePath());
  Kill(basCoreEngine::GetThreatTypeConfigPath());
  Kill(basCoreEngine::GetFileTypeSignaturesPath());
  Kill(basCoreEngine::GetHarmSiteListPath());
  Kill(basCoreEngine::GetHarmSiteCachePath());
  Kill(GetScanStateFilePath());
  // 11 to 13. Logs and the logo information.
  Kill(basCoreEngine::ErrorLogPath());
  Kill(app + kServiceLogName);
  Kill(app + kShieldLogName);
  // The protection page keeps the logo information beside the program.
  Kill(app + kAppLogoInfoName);
  // 14 to 17. The protection server and the legacy service.
  UnregisterShieldServer();
  Kill(ShieldServerPath());
  Kill(app + kTypeLibInfoName);
  Kill(app + kUnrarName);
  RemoveLegacyService();
  Kill(app + kServiceFileName);
  Kill(app + kServiceLogName);
  // 18. Scan extensions: this version keeps them in the data folder, older
  // ones beside the program.
  DeleteExtensions(basHelper2::GetDataFolder());
  DeleteExtensions(DataFolder());
  // 19. Only empty folders go.
  os::RemoveFolder(ConfigFolder());
  os::RemoveFolder(DataFolder());
  // 20 to 22. The program file, through the batch once this process ends.
  const std::wstring batch = app + kUninstallBatchName;
  FileFuncs().SafeKill(batch);
  const bool written =
      FileFuncs().SaveTextToFile(
          batch, UninstallBatchText(basHelper::GetOwnExePath(), SystemPaths().SystemFolder), true);
  basHelper::RemoveDesktopIni();
  if (written && basHelper2::CanOpenFile(batch) && StartBatch(batch)) return;
  const std::wstring text = std::wstring(kShortcutDescription) + L"卸载遇到错误，无法完全卸载！\r\n" +
                            L"文件丢失：" + batch;
  MessageBoxW(nullptr, text.c_str(), GetAppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void UninstallProgram() {
  try {
    RunSteps();
  } catch (...) {
    errors::SetErrorFromCurrentException();
    basCoreEngine::WriteErrorLog(L"(Uninstall)", true);
    const std::wstring text = L"卸载卫犀的过程中遇到错误：" + errors::Current().description;
    MessageBoxW(nullptr, text.c_str(), GetAppTitle().c_str(), MB_OK);
  }
}

}  // namespace basDefender
