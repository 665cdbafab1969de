#include "windows/main/startup_actions_win.h"

#include <windows.h>

#include <string>

#include "windows/main/startup_actions.h"
#include "actions/exclusions.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "controls/dialogs/timed_message_box.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_sources.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"
#include "foundation/timer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "update/update_install.h"
#include "update/update_rules.h"
#include "update/update_servers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/frm_donate.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_shutdown.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/main/main_window_services.h"
#include "windows/main/schedule_runner_win.h"
#include "windows/setup_wizard/setup_wizard_rules.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/view_refresh.h"

namespace StartupActions {

namespace {

std::shared_ptr<cTimer> g_recycle, g_schedules;
Event<>::Connection g_recycle_tick, g_schedules_tick;

// A line of the log with a text, for what the start-up actions hand on.
void LogLine(const wchar_t* tag, const std::wstring& text) {
  errors::SetError(0, text);
  basCoreEngine::WriteErrorLog(tag);
}

// The file the last run failed on, left for deletion at the next start: a
// copy goes into quarantine first, and without it nothing is scheduled. A
// failure is logged and the user told. A file no longer there needs nothing
// (a later file of that name must not go unbacked).
void DeleteAtRestart(const std::wstring& file, const std::wstring& title) {
  constexpr wchar_t kTag[] = L"(Korvanta.StartupActions.Delete)";
  if (!os::FileExists(file)) {
    LogLine(kTag, file + L"：文件不存在(可能已被删除)");
    return;
  }
  std::wstring failed;
  const std::wstring backup = basQuarantines::BackupIntoQuarantine(
      file, nullptr, L"", L"", 0, basQuarantines::kDeleteBackupText);
  std::wstring outcome;
  if (backup.empty()) {
    failed = basQuarantines::kBackupFailedText;
  } else if (basCoreEngine::ScheduleDeleteAtReboot(file, outcome)) {
    basPendingRebootFiles::AddPendingRebootFile(file, 0);
    view_refresh::QuarantineChanged();  // the file's backup
    LogLine(kTag, file + outcome);
    return;
  } else {
    // The file stays and nothing will remove it: its copy is not needed.
    basQuarantines::DropBackup(backup);
    failed = outcome.substr(outcome.find_first_not_of(L'，'));
  }
  errors::SetError(0, file + L"：" + failed);
  basCoreEngine::WriteErrorLog(kTag, true);
  modMsgBox::MsgBoxEx(failed + L"\r\n\r\n" + file, MainWindow().hWnd(), MB_OK | MB_ICONEXCLAMATION,
                      title, 0);
}

void HandleLastFile(LastFileKind kind, const std::wstring& file) {
  MainWindowHost& form = MainWindow();
  const RecoveryTexts texts = RecoveryQuestion(kind, file);
  if (basDefender::SystemScanSettings().AddCorruptedFileToExclude) {
    basExcludeFiles::AddUserExclude(file, -1);
    LogLine(L"(Korvanta.StartupActions.Balloon)", texts.balloon);
    form.ShowSysTrayPopup(texts.balloon);
  }
  form.RecoverKorvantaFromSysTray();
  cpu_platform::PumpMessages();
  const int32_t answer = modMsgBox::MsgBoxEx(texts.text, form.hWnd(),
                                             MB_YESNOCANCEL | MB_ICONQUESTION, texts.title, 0);
  const RecoveryEffect effect = RecoveryAnswer(kind, answer);
  if (effect.delete_at_restart) DeleteAtRestart(file, texts.title);
  if (effect.scanner_fallback) {
    basCoreEngine::CommandLineScanSwitches().NoPEStreams = true;
    cThreatScanner& scanner = basDefender::ProgramScanner() ? *basDefender::ProgramScanner()
                                                            : basDefender::CreateProgramScanner();
    scanner.SetIncludePEStreams(false);
    scanner.SetProvocativeHeuristic(0);
    LogLine(L"(Korvanta.StartupActions.Scanner)",
         L"IncludePEStreams=" + std::to_wstring(scanner.IncludePEStreams() ? 1 : 0) +
             L" ProvocativeHeuristic=" + std::to_wstring(scanner.ProvocativeHeuristic()));
  }
  if (effect.report) {
    LogLine(L"(Korvanta.StartupActions.Report)", file);
    form.ShowReportThreatEx(file);
  }
}

// A notice told after the start-up: shown from the main window's own loop,
// never in the middle of the load that found it.
void PostStoreNotices() {
  if (HWND form = MainWindow().hWnd()) PostMessageW(form, kStoreNoticesMessage, 0, 0);
}

// An update whose batch could not put its files in place is told once, in
// the tray's balloon, and logged for good.
void TellUpdateFailure(const std::wstring& cause) {
  const std::wstring text = L"上次更新没有完成：" + cause;
  errors::SetError(0, text);
  basCoreEngine::WriteErrorLog(L"(Korvanta.StartupActions.Update)", true);
  MainWindow().ShowSysTrayPopup(text);
}

}  // namespace

void TellStoreNotices() {
  std::wstring text;
  for (const std::wstring& notice : basStoreFiles::TakeNotices()) {
    errors::SetError(0, notice);
    basCoreEngine::WriteErrorLog(L"(Korvanta.StartupActions.Stores)", true);
    text += L"\r\n" + notice;
  }
  // Logged for good; on screen in a box that waits to be read (a balloon
  // went with the next one, or with notifications switched off), unless the
  // program is ending.
  if (text.empty() || MainShutdown::IsClosing()) return;
  modMsgBox::MsgBoxEx(L"卫犀(Korvanta)发现以下数据文件无法按原样使用：\r\n" + text,
                      MainWindow().hWnd(), MB_OK | MB_ICONEXCLAMATION,
                      basDefender::GetAppTitle(), 0);
}

void OnStartupTimer(std::shared_ptr<cTimer>& startup_timer) {
  try {
    if (startup_timer) startup_timer->SetEnabled(false);
    DoStartupActions();
    startup_timer.reset();
    g_recycle = cTimer::Create();
    g_recycle_tick = g_recycle->Timer.Subscribe([] { basCoreEngine::RecycleProcessMemory(); });
    g_recycle->SetInterval(600000);
    g_recycle->SetEnabled(true);
    // The minute's check: the due schedules, and a database reload an update
    // left pending (a scan ran, or the last try failed).
    ScheduleRunner::InstallScheduleRuns();
    g_schedules = cTimer::Create();
    g_schedules_tick = g_schedules->Timer.Subscribe([] {
      ScheduleRunner::CheckSchedules(false);
      basUpdate::DropRunningBatchCopy();
    });
    g_schedules->SetInterval(60000);
    g_schedules->SetEnabled(true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.StartupActions.Check)");
  }
}

void DoStartupActions() {
  try {
    // An update batch left for the next start (or its log) is taken up now,
    // so the exit runs a waiting batch; one that failed is told.
    std::wstring batch_failure;
    if (basUpdate::TakeUpdateBatchState(&batch_failure)) {
      UpdateApplyPending = true;
      AppRunState().ProgramUpdatePending = true;
    }
    if (!batch_failure.empty()) TellUpdateFailure(batch_failure);
    // The copy the last exit ran the batch from, held while it ran (the
    // minute's check takes it when the batch is still ending).
    basUpdate::DropRunningBatchCopy();
    // Before the box: a notice told while it shows is not left waiting.
    basStoreFiles::SetNoticeListener(PostStoreNotices);
    TellStoreNotices();
    const std::wstring defend = basCoreEngine::LastDefendFile();
    if (!defend.empty()) {
      HandleLastFile(LastFileKind::Defend, defend);
      basCoreEngine::SetLastDefendFile(L"");
    }
    std::wstring scanned;
    basCoreEngine::LastScanFileSetting(scanned, true);
    if (!scanned.empty()) {
      HandleLastFile(LastFileKind::Scan, scanned);
      std::wstring empty;
      basCoreEngine::LastScanFileSetting(empty, false);
    }
    const std::wstring target = basDefender::Switches().Scan;
    if (!target.empty()) SystemScanPage().StartSystemScan(target, true, false, 1, false, 7);
    RunStartupChecks();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.StartupActions.Do)");
  }
}

void RunStartupChecks() {
  const CommandLineSwitches& s = basDefender::Switches();
  if (s.NoSchedule || s.SafeMode) return;
  try {
    ScheduleRunner::CheckSchedules(true);
    cpu_platform::PumpMessages();
    frmSystemScan& scan = SystemScanPage();
    if (scan.IsInitialized()) {
      scan.fvTargets.EnsureVisable(scan.fvTargets.RootNode());
      scan.FocusTargets();
    }
    const os::LocalTime today = os::Now();
    DatabaseAgeFacts facts;
    facts.expire_days = basDefender::Settings().UpdateExpireDays;
    facts.update_running = basUpdate::UpdateRunning;
    facts.reloaded = AppRunState().DatabasesUpdated;
    facts.loaded = basCoreEngine::IsThreatDBLoaded();
    facts.update_dates = {basCoreEngine::GetThreatDBGroup(1).MaxDate};
    facts.year = today.year;
    facts.month = today.month;
    facts.day = today.day;
    AskDatabaseAge(facts);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.Check.2)");
  }
}

void AskDatabaseAge(const DatabaseAgeFacts& facts) {
  try {
    if (!AsksDatabaseAge(facts)) return;
    HWND form = MainWindow().hWnd();
    int32_t answer = 0;
    if (form && IsWindowVisible(form) && !IsIconic(form)) {
      // Left alone it closes after 8 s: that counts as No.
      answer = modMsgBox::MsgBoxEx(kDatabaseAgeText, form, MB_YESNO | MB_ICONQUESTION,
                                   kDatabaseAgeTitle, kDatabaseAgeSeconds);
    } else {
      answer = MessageBoxW(nullptr, kDatabaseAgeText, kDatabaseAgeTitle, MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDYES) MainWindow().ShowUpdateEx(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Schedules.Check.2)");
  }
}

void ShowWizardAtFirstUse() {
  try {
    AppRunState().FirstTimeUse =
        setup_wizard::IsFirstUse(basDefender::ReadText(L"FirstTimeUsage", L"1"));
    if (AppRunState().FirstTimeUse) MainWindow().ShowSetupWizard();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Wizard.Show)");
  }
}

void ShowDonateAtStartup() {
  try {
    const int32_t usage = basDefender::Settings().UsageTimes;
    const DonateAtStart d = DonateAtStartup(usage, basDefender::ReadNumber(L"ShowDonate", L"1"),
                                            basDefender::ReadNumber(L"NextDonate", L"0"));
    if (d.write_next) basDefender::WriteNumber(L"NextDonate", d.next);
    if (d.show) {
      if (HWND dialog = ShowDonateDialog(MainWindow().hWnd()))
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Donate.Show)");
  }
}

void ReleaseTimers() {
  ScheduleRunner::ReleaseScheduleQueue();
  for (std::shared_ptr<cTimer>* t : {&g_recycle, &g_schedules}) {
    if (*t) {
      (*t)->SetInterval(0);
      t->reset();
    }
  }
}

}  // namespace StartupActions
