#include "windows/pending_threats/pending_threats.h"
#include "windows/shield_results/shield_results.h"
#include "windows/main/main_shutdown_win.h"

#include <string>
#include <vector>

#include "windows/main/main_shutdown.h"
#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/schedule_store.h"
#include "controls/dialogs/timed_message_box.h"
#include "detection/database_load.h"
#include "detection/engine_lifecycle.h"
#include "detection/known_clean.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/helper2_system.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/win_handles.h"
#include "scanner/road/threat_scanner.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"
#include "startup/shield_control.h"
#include "startup/single_instance.h"
#include "startup/uninstall.h"
#include "update/run_update.h"
#include "update/update_install.h"
#include "update/update_servers.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/perspective.h"
#include "windows/main/scan_run_state.h"
#include "windows/main/startup_actions_win.h"

namespace MainShutdown {

namespace {

int32_t g_next_mode = -1;
bool g_uninstall = false;
// Set while a close request is being decided or the shut-down runs: the
// waits inside let messages through, and a second close must not start a
// second shut-down.
bool g_closing = false;

void Log(const wchar_t* tag) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag);
}

// One step of the close request or the first half: a failure is logged
// (always) and the next step runs.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Unload2)", true);
  }
}

// Asks the exit question; true when the close is confirmed.
bool AskExitQuestion(HWND form) {
  bool confirmed = true;
  Step([&] { MainWindow().RecoverKorvantaFromSysTray(); });
  Step([&] {
    SetForegroundWindow(form);
    SetWindowPos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  });
  Step([&] {
    std::wstring text;
    if (MainWindowParts* p = MainForm().Parts()) text = p->exit_question;
    const int32_t answer = modMsgBox::MsgBoxEx(text, form, MB_YESNO | MB_ICONQUESTION,
                                               ExitQuestionTitle(), kExitQuestionSeconds);
    confirmed = ConfirmedByAnswer(answer);
  });
  return confirmed;
}

// Other windows of the program: every visible top-level window of this thread
// but the main window gets a close.
BOOL CALLBACK CloseOther(HWND hwnd, LPARAM form) {
  if (hwnd != reinterpret_cast<HWND>(form) && IsWindowVisible(hwnd))
    SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
  return TRUE;
}

void FirstHalf(HWND form) {
  MainWindowParts* p = MainForm().Parts();
  // The instance mutex stays owned until the process ends: a later start
  // waits for that end and runs itself, so it never overlaps the exit's saves.
  Step([&] { AppRunState().ShuttingDown = true; });
  Step([&] { StartupActions::ReleaseTimers(); });
  Step([&] { MainForm().ShowViewStatus(L"正在关闭卫犀(Korvanta)，请稍候..."); });
  Step([&] {
    ScanCancelFlag() = true;
    if (cThreatScanner* scanner = basDefender::ProgramScanner()) scanner->SetCancel(true);
  });
  Step([&] {
    cpu_platform::PumpMessages();
    cpu_platform::PumpMessages();
  });
  Step([&] {
    if (p) p->perspective.RemovePerspectives();
  });
  Step([&] { EnumThreadWindows(GetCurrentThreadId(), CloseOther, reinterpret_cast<LPARAM>(form)); });
  Step([&] { cpu_platform::PumpMessages(); });
}

// The update's batch runs at exit only as the update wrote it, checked as
// at the start; when the update closed the program, the batch starts it again.
bool StartBatch(const std::wstring& folder) {
  return basUpdate::StartUpdateBatch(folder, UpdateRestartAfterBatch, L"(Unload.Update.Batch)");
}

void DeleteReportFiles() {
  const std::wstring folder = basDefender::Settings().SubmitPath;
  for (const std::wstring& pattern : ReportFilePatterns(folder, os::FolderExists(folder))) {
    const std::wstring base = pattern.substr(0, pattern.find_last_of(L'\\') + 1);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((base + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
}

void SecondHalf(HWND form) {
  const std::wstring folder = basHelper2::GetAppFolder();
  try {
    basHelper::TrackSafeExit(false);
    Log(L"(Unload)Main");
    MainWindow().RemoveFromSysTray();
    if (MainWindowParts* p = MainForm().Parts()) p->limits.ReleaseRestrictFrmReisze(form);
    AddProgramExitHistory();
    // Windows of their own close before the program's statics go: one still
    // loaded at static destruction crashed the exit.
    if (ShieldResultsWindow().hWnd()) ShieldResultsWindow().Unload();
    if (PendingThreatsWindow().hWnd()) PendingThreatsWindow().Unload();
    basQuarantines::SaveQuarantines();
    basExcludeFiles::SaveUserExcludeList();
    basFileSystemAutoActions::SaveFileSystemAutoActions();
    basSchedules::SaveSchedules();
    const GeneralSettings& s = basDefender::Settings();
    basDefender::SaveScanSettings(basDefender::SystemScanSettings(), s.SystemScanStrategyLevel, 0);
    basDefender::SaveScanSettings(basDefender::RealtimeShieldSettings(),
                                  s.RealtimeShieldStrategyLevel, 1);
    basDefender::SaveGeneralSettings();
    basDefender::KillShieldProcess();
    FinishUpdateAtExit(form);
    if (g_uninstall) {
      basDefender::UninstallProgram();
    } else {
      DeleteReportFiles();
    }
    basPendingRebootFiles::ProcessPendingRebootFiles(true);
    basCoreEngine::ShutdownEngine();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Unload)");
    if (AppRunState().ProgramUpdatePending && basHelper2::CanOpenFile(UpdateBatchPath(folder)))
      StartBatch(folder);
  }
  basHelper::TerminateSelf();
}

}  // namespace

void SetNextCloseMode(int32_t mode) { g_next_mode = mode; }

int32_t TakeCloseMode() {
  const int32_t mode = g_next_mode < 0 ? 3 : g_next_mode;
  g_next_mode = -1;
  return mode;
}

bool IsClosing() { return g_closing; }

void QueryUnload(HWND form, int32_t unload_mode) {
  if (g_closing) return;
  g_closing = true;
  // A later start from now on waits for the end rather than handing its
  // line to a program that may be gone a moment later.
  basDefender::SetMainWindowEnding(form, true);
  Step([&] {
    errors::SetError(0, L"UnloadMode=" + std::to_wstring(unload_mode) + L"\r\n\r\n");
    basCoreEngine::WriteErrorLog(L"(Korvanta.QueryUnload)");
  });
  AppRunStateFlags& run = AppRunState();
  const CloseFacts facts{unload_mode, run.ExitRequested, run.ProgramUpdatePending, g_uninstall};
  bool confirmed = ConfirmedWithoutQuestion(facts);
  if (AsksExitQuestion(facts)) confirmed = AskExitQuestion(form);
  const CloseDecision decision = DecideClose(facts, confirmed);
  if (decision.refused) {
    Step([&] {
      if (decision.to_tray) MainWindow().ShowInSysTray(true, true);
    });
    run.ExitRequested = false;
    Log(L"(Korvanta.Unload.Refused)");
    g_closing = false;
    basDefender::SetMainWindowEnding(form, false);
    return;
  }
  FirstHalf(form);
  SecondHalf(form);
}

void ExitProgram() {
  try {
    AppRunState().ExitRequested = true;
    SetNextCloseMode(kModeProgram);
    if (HWND form = MainWindow().hWnd()) PostMessageW(form, WM_CLOSE, 0, 0);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Exit)");
  }
}

void Quit() {
  SetNextCloseMode(kModeProgram);
  if (HWND form = MainWindow().hWnd()) PostMessageW(form, WM_CLOSE, 0, 0);
}

void UninstallMe() {
  try {
    HWND form = MainWindow().hWnd();
    if (MessageBoxW(form, UninstallText().c_str(), UninstallTitle().c_str(),
                    MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return;
    g_uninstall = true;
    SetNextCloseMode(kModeProgram);
    if (form) PostMessageW(form, WM_CLOSE, 0, 0);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Uninstall)");
  }
}

void FinishUpdateAtExit(HWND form) {
  const std::wstring folder = basHelper2::GetAppFolder();
  // A running update window goes first: it may still set the update to apply.
  if (basUpdate::UpdateRunning || basUpdate::UpdateWindow()) basUpdate::UnloadUpdateWindow();
  Log(L"(Unload.Update)");
  if (AppRunState().ProgramUpdatePending) {
    const std::wstring batch = UpdateBatchPath(folder);
    if (os::FileExists(batch)) {
      Log(L"(Unload.Update2)");
      MainForm().ShowViewStatus(L"卫犀(Korvanta)正在更新文件，请稍候...");
      if (MainWindowParts* p = MainForm().Parts()) {
        EnableWindow(p->exbFunctions.hwnd(), FALSE);
        EnableWindow(p->ibSettings.hwnd(), FALSE);
        EnableWindow(p->ibHelp.hwnd(), FALSE);
      }
      if (StartBatch(folder)) {
        Sleep(2000);  // the batch replaces files the engine still holds open
      } else {
        MessageBoxW(form, UncheckedBatchText(folder).c_str(), basDefender::GetAppTitle().c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
      }
      RebuildCachesAfterUpdate();
    } else {
      MessageBoxW(form, MissingBatchText(folder).c_str(), basDefender::GetAppTitle().c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
    }
  }
}

void RebuildCachesAfterUpdate() {
  // The update asked for the caches to be built from its databases; a
  // harm-site list it put in place without a database file reaches its
  // cache the same way (nothing else would compile it: the cache exists).
  if (UpdateRebuildDBAtExit || UpdateHarmSitesReplaced)
    basCoreEngine::LoadThreatDBs(UpdateHarmSitesReplaced, true);
  basCoreEngine::CloseThreatCaches();
}

void AddProgramExitHistory() {
  try {
    basHistories::AddHistoryEntry(
        ExitHistoryEntry(ScanRunCount(), os::GeneralDateText(os::Now()), SystemPaths().LogonUserName),
        true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.History.Exit.Add)");
  }
}

}  // namespace MainShutdown
