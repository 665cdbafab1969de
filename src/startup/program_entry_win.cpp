// The start-up sequence of the main program.
#include <windows.h>

#include "startup/program_entry.h"

#include <thread>

#include "actions/threat_action.h"
#include "controls/buttons/hand_cursor.h"
#include "detection/database_load.h"
#include "detection/engine_lifecycle.h"
#include "detection/own_files.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_types.h"
#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/program_title.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "foundation/windows_version.h"
#include "protection/app_logos.h"
#include "protection/defence_rules.h"
#include "readers/rar/rar_binding.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/data_folders.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/headless_report.h"
#include "startup/safe_start.h"
#include "startup/settings_files.h"
#include "startup/shield_control.h"
#include "startup/shortcuts.h"
#include "startup/single_instance.h"
#include "startup/system_repair.h"
#include "startup/uninstall.h"
#include "windows/language/multi_language.h"
#include "windows/main/frm_status.h"
#include "windows/main/main_window_services.h"

namespace basDefender {
namespace {

// The title of message boxes that name no title of their own.
constexpr wchar_t kBoxTitle[] = L"澄岚工坊-卫犀(Korvanta)";
// How long a start waits for an ending instance: its exit saves the stores,
// ends the protection server and may run an update's batch.
constexpr uint32_t kEndingInstanceWaitMs = 180000;

bool AskUninstall() {
  const std::wstring title = kProgramTitle;
  const std::wstring text = L"您真的要卸载" + title + L"吗？\r\n\r\n选择“确定”将会把" + title +
                            L"从您的计算机彻底移除！";
  return MessageBoxW(nullptr, text.c_str(), (L"卸载" + title).c_str(),
                     MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

void Uninstall() {
  basHelper::InitializeApplication(false);
  basHelper2::EnsureSettingsFile();
  SettingsINI();
  Settings().SubmitPath = ReadText(L"SubmitPath", DefaultSubmitPath());
  Settings().QuarantinePath = ReadText(L"QuarantinePath", DefaultQuarantinePath());
  MainSettingsINI().SetDefault(L"");
  UninstallProgram();
}

// A failure that would stop an interactive start with a message box: in
// headless mode nobody could answer it, so it goes to the log only (forced).
void StartupFailure(const std::wstring& message, bool headless, UINT icon) {
  if (!headless) MessageBoxW(nullptr, message.c_str(), kBoxTitle, MB_OK | icon);
}

// legacyRemoval: the legacy service's removal running beside the scan,
// finished before the engine shuts down.
EntryEnd HeadlessScan(std::jthread& legacyRemoval) {
  // A report name without a drive lies in the configuration folder under
  // the program folder.
  const std::wstring report = ResolveReportPath(Switches().SaveReport);
  // A report never replaces a file of the program (its settings, a store, a
  // library): refused before anything is scanned.
  const std::wstring refusal = ReportPathRefusal(report);
  if (!refusal.empty()) {
    errors::SetError(errors::kPermissionDenied, refusal);
    basCoreEngine::WriteErrorLog(L"(ScanSaveReport)", true);
    if (legacyRemoval.joinable()) legacyRemoval.join();
    ReleaseProgramScanner();
    basCoreEngine::ShutdownEngine();
    basHelper::TrackSafeExit(false, true);
    return {false, kExitRepairRefused};  // "refused, nothing done", as for /Repair=
  }
  ScanSettingsRecord settings;
  basCoreEngine::ApplyScanLevelPreset(settings, basCoreEngine::kScanMethodSystem, 2);
  cThreatScanner& scanner = *ProgramScanner();
  basCoreEngine::ApplyScanSettings(scanner, settings);
  scanner.SetBudgetLimits(ScanBudgetFromSettings(Settings()));
  const HeadlessOutcome outcome = ScanSaveReport(scanner, Switches().Scan, report);
  if (legacyRemoval.joinable()) legacyRemoval.join();
  ReleaseProgramScanner();
  basCoreEngine::ShutdownEngine();
  basCoreEngine::TimingStep(L"Scan.Shutdown");
  // The run ended as planned: the next interactive start must not take it
  // for a crash and offer safe mode.
  basHelper::TrackSafeExit(false, true);
  return {false, outcome == HeadlessOutcome::kReportWritten ? kExitDone : kExitNoReport};
}

bool IsRepair(const std::wstring& arguments) {
  return text::FindNoCase(arguments, L"/Repair=") != std::wstring::npos;
}

// "/SaveReport=" (and "/Repair=") select the headless start; known before the
// switches are parsed, so that no failure of the first steps waits for a
// person either.
bool IsHeadless(const std::wstring& arguments) {
  std::wstring report;
  basHelper2::GetCommandLineValue(arguments, L"/SaveReport=", report);
  return !report.empty() || IsRepair(arguments);
}

// The headless system repair. It neither takes nor hands over the instance
// lock: a repair is wanted just as much while the program sits in the tray,
// and the running instance would not carry it out. It needs no engine, only
// the folders, the system paths and the registry backup folder of the settings.
EntryEnd Repair(const std::wstring& arguments) {
  CurrentActivity() = L"Repair";
  ParseCommandLine(arguments);
  basCoreEngine::SetHeadlessQuestions(true);
  basHelper2::InitBaseFolder();
  InitDataFolders();
  basHelper::InitializeApplication(true);
  OpenSettingsFiles();  // an unusable settings file set aside first
  basHelper2::EnsureSettingsFile();
  SettingsINI();
  Settings().RegistryBackupPath = ReadText(L"RegistryBackupPath", DefaultRegistryBackupPath());
  MainSettingsINI().SetDefault(L"");
  const CommandLineSwitches& s = Switches();
  return {false,
          basSystemRepair::RunRepair(s.RepairSteps, s.RepairReport, Settings().RegistryBackupPath)};
}

EntryEnd Run(const std::wstring& arguments) {
  if (IsRepair(arguments)) return Repair(arguments);
  // 1. One instance at a time. A start while the running instance ends
  // waits for that end and runs itself: handed over, its line would be lost.
  if (!IsFirstInstance(L"")) {
    basHelper2::InitBaseFolder();  // the log belongs in the configuration folder
    const LaterStart later = HandOverOrWaitForEnd(arguments, kEndingInstanceWaitMs);
    if (later != LaterStart::kTaken) {
      // A headless start writes no report when it hands its line over.
      if (!IsHeadless(arguments)) return {false, kExitDone};
      errors::SetError(0, later == LaterStart::kHandedOver
                              ? L"handed over to the running instance; no report written"
                          : later == LaterStart::kNoWindow
                              ? L"another instance is starting; no report written"
                              : L"the running instance did not end; no report written");
      basCoreEngine::WriteErrorLog(L"(Main)", true);
      return {false, kExitHandedOver};
    }
  }
  basCoreEngine::TimingStep(L"Entry.Instance");
  // 2.
  AboutText() = L"关于" + GetAppTitle();
  CurrentActivity() = L"Main";
  // 3.
  ParseCommandLine(arguments);
  const bool headless = !Switches().SaveReport.empty();
  // Nobody answers a question in a headless run: the threat actions take Yes.
  basCoreEngine::SetHeadlessQuestions(headless);
  // 4, 5. Folders, and the files older versions left beside the program.
  basHelper2::InitBaseFolder();
  InitDataFolders();
  // The settings files' accessors at once: a settings file far larger than
  // a real one is set aside before the first key is read or written.
  OpenSettingsFiles();
  basCoreEngine::TimingStep(L"Entry.Folders");
  // 6. Nobody could answer the question in a headless run: it counts as No.
  if (Switches().Uninstall) {
    if (headless) {
      errors::SetError(errors::kInvalidCall, L"/Uninstall needs an answer; not in a headless run");
      basCoreEngine::WriteErrorLog(L"(Uninstall)", true);
    } else if (AskUninstall()) {
      Uninstall();
    }
    return {false, kExitDone};
  }
  // 7 to 12.
  IsNT() = cWindowsVersion().Platform() == 2;
  if (HandleSafeStartup(headless)) return {false, kExitDone};
  BrandingFilePath() = GetOEMFilePath();
  basHelper::InitializeApplication(headless);
  EnsureTypeLibInfoRegistered();
  RegisterShieldServer();
  basCoreEngine::TimingStep(L"Entry.Registration");
  // 13 to 16. Engine tables, the scanner, the database registry.
  basCoreEngine::InitEngineTables();
  // What a killed run unpacked (threats among it) does not stay on disk.
  CreateProgramScanner().RemoveStaleUnpackFolders();
  basThreatDBCacheFile::LoadThreatDBRegistry();
  basCoreEngine::MoveDatabaseFiles();
  basCoreEngine::TimingStep(L"Entry.Engine");
  // Our own files as they are now: no scan reports them later. Only the
  // files we ship, by name: a portable copy may sit among anybody's files (a
  // downloads folder), and the data folder may be the temporary folder.
  basOwnFiles::RecordOwnFiles(os::ProgramFilePath(),
                              ShippedFiles(basHelper2::GetAppFolder(), DataFolder()));
  basCoreEngine::TimingStep(L"Entry.OwnFiles");
  if (!basCoreEngine::ThreatDBFileExists(kThreatDBCore)) {
    StartupFailure(L"威胁数据库丢失", headless, MB_ICONINFORMATION);
    if (headless) {
      errors::SetError(errors::kFileNotFound, L"威胁数据库丢失");
      basCoreEngine::WriteErrorLog(L"(Main)", true);
    }
    ReleaseProgramScanner();
    return {false, kExitStartupError};
  }
  // 17 to 19. Settings files and the general settings.
  OpenSettingsFiles();
  basCoreEngine::TimingStep(L"Entry.SettingsFiles");
  GeneralSettingsServices services;
  services.VersionText = basHelper::GetVersionText();
  services.CreateShortcuts = CreateProgramFolderShortcuts;
  ReadGeneralSettings(services);
  basCoreEngine::TimingStep(L"Entry.GeneralSettings");
  language::ActiveLanguageFile() = language::LanguageFileOf(Settings().Language);
  // The banner's rotating logos, named in the settings file.
  basAppLogos::LoadAppLogos();
  basUnRarBinding::SetMaxWindowMB(static_cast<uint32_t>(Settings().RarMaxWindowMB));
  ConnectUserStores();
  // The service manager's answers (pipe round trips to another process)
  // keep neither a window nor the scan waiting: the old service is removed
  // on a worker. A headless run, which may end before a worker would, waits
  // for it at its end (and on any way out of here).
  std::jthread legacyRemoval;
  if (Settings().UseKorvantaService) {
    if (headless)
      legacyRemoval = std::jthread(RemoveLegacyService);
    else
      std::thread(RemoveLegacyService).detach();
  }
  basCoreEngine::TimingStep(L"Entry.UserStores");
  // 20, 21.
  basHelper::TrackSafeExit(true, headless);
  // The interval paces message pumping for the windows; a headless run has
  // none, and the clock measurement (20,000 pumps) costs most of a second
  // where each pump is a round trip to a window server (Wine): the main
  // window measures it once it shows, until then the slowest clock's pace holds.
  basCoreEngine::TimingStep(L"Entry.SafeExit");
  // 22, 23.
  if (!headless) {
    basHelper::LoadHandCursor();
    StatusWindow().Load();
    basCoreEngine::TimingStep(L"Entry.StatusWindow");
    // The load comes before the main window: the start-up window's side
    // tells the user of a failed load. A headless run only logs it.
    basCoreEngine::SetDefinitionsFailureHandler(ShowDefinitionsFailure);
  }
  basCoreEngine::LoadDefinitions();
  // The heuristic's rules belong with the database: a headless scan runs its
  // heuristic as its settings ask, as the window's scans do. The behaviour
  // defence's rules are read with them, so the scanner's rule-file version
  // names both whether or not protection runs.
  basProvocativeHeuristic::LoadRules();
  basProvocativeDefence::LoadDefenceRules();
  basCoreEngine::TimingStep(L"Entry.Definitions");
  // 25. Headless.
  if (headless) return HeadlessScan(legacyRemoval);
  // 24. Interactive; the system folders' table is built at its first use.
  if (!MainForm().Load()) {
    StatusWindow().Unload();
    return {false, kExitStartupError};
  }
  return {true, kExitDone};
}

}  // namespace

EntryEnd Main() {
  std::wstring arguments;
  try {
    arguments = ArgumentsOf(os::CommandLine());
    basCoreEngine::SetTimingLogFromCommandLine(arguments);
    basCoreEngine::StartTimeline();
    return Run(arguments);
  } catch (...) {
    errors::SetErrorFromCurrentException();
    StartupFailure(L"澄岚工坊-卫犀在启动的过程中遇到问题，不能正常启动：" +
                       errors::Current().description,
                   IsHeadless(arguments), MB_ICONERROR);
    basCoreEngine::WriteErrorLog(L"(Main)", true);
    return {false, kExitStartupError};
  }
}

}  // namespace basDefender
