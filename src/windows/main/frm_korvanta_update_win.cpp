// frmKorvanta's side of an update: the update window's progress messages,
// the tray menu's and icon's progress, the database reload and the result.
#include <string>

#include "controls/tray/tray_icon.h"
#include "detection/database_load.h"
#include "detection/harm_sites.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_sources.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/timer.h"
#include "protection/defence_rules.h"
#include "protection/shield_controller.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "update/run_update.h"
#include "update/update_install.h"
#include "update/update_rules.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_commands.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/update_progress.h"
#include "windows/shield_page/shield_page.h"
#include "windows/system_scan/system_scan_page.h"

using frmKorvantaUpdate::ProgressKind;

namespace {

// The harm-site cache is rebuilt when the update replaced its list.
bool RebuildHarmSiteAsked() { return UpdateHarmSitesReplaced; }

std::wstring EngineDatabases() {
  std::wstring s;
  if (basCoreEngine::IsThreatDBLoaded()) {
    for (int32_t type = 0; type <= 2; ++type) {
      const ThreatDBGroupRecord group = basCoreEngine::GetThreatDBGroup(type);
      s += std::to_wstring(group.RecordCount) + L"|" + group.MaxVersion + L"|" + group.MaxDate + L";";
    }
  }
  const HeuristicRuleSet& rules = basProvocativeHeuristic::Rules();
  s += rules.Version + L"|" + rules.UpdateDate + L"|" + basProvocativeDefence::RulesVersion() + L";";
  std::wstring entries, created;
  basCoreEngine::GetHarmSiteCacheInfo(entries, created);
  return s + entries + L"|" + created;
}

}  // namespace

bool frmKorvanta::SystemScanRunning() {
  // The scan run belongs to the system-scan page; its drive search is the
  // run it has so far.
  return parts_ && SystemScanPage().IsSearching();
}

void frmKorvanta::HandleUpdateProgress(const std::wstring& strMessage) {
  if (!parts_) return;
  try {
    const frmKorvantaUpdate::ProgressStep step = frmKorvantaUpdate::ParseUpdateProgress(strMessage);
    switch (step.kind) {
      case ProgressKind::kNone: return;
      case ProgressKind::kPercent:
        SetUpdateMenuProgress(step.percent + L"%");
        SetDetailGroup(frmKorvantaUpdate::kDetailsTitle, true);
        SetDetailInfo(step.details);
        if (step.tray_step && in_tray_ && parts_->tray && parts_->tray->Shown()) {
          const int32_t id = frmKorvantaUpdate::NextTrayUpdateIcon(
              parts_->tray_update_phase, MainWindow().SystemScanRunning(), MainWindow().ProtectionRuns());
          HICON icon = static_cast<HICON>(LoadImageW(
              GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
          UpdateTrayIcon(icon);
          parts_->tray_icon_id = id;
          cpu_platform::PumpMessages();
        }
        return;
      case ProgressKind::kClose: {
        MainWindowParts& p = *parts_;
        p.pending_update_close = cTimer::Create();
        p.pending_update_close_tick = p.pending_update_close->Timer.Subscribe([this] {
          MainWindowParts* parts = Parts();
          if (!parts || !parts->pending_update_close) return;
          parts->pending_update_close->SetEnabled(false);
          RemoveFromSysTray();
          SetDetailInfo(frmKorvantaUpdate::kClosingText);
          // The update window has set the pending program update and the
          // exit request: the close goes on without a question.
          MainShutdown::Quit();
        });
        p.pending_update_close->SetInterval(1000);
        p.pending_update_close->SetEnabled(true);
        return;
      }
      case ProgressKind::kReloadGroup: SetDetailInfo(step.details); return;
      case ProgressKind::kReloadDB:
        SetDetailInfo(step.details);
        AppRunState().DatabaseReloadPending = true;
        ReloadThreatDBs();
        return;
      case ProgressKind::kFinish: FinishUpdate(step.finish_code); return;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Update.Progress)");
  }
}

void frmKorvanta::SetUpdateMenuProgress(const std::wstring& strText) {
  if (!tray_menu_) return;
  UINT id = 0x100;
  for (const frmKorvantaCommands::TrayMenuItem& item : frmKorvantaCommands::TrayMenuTable()) {
    if (std::wstring_view(item.name) == L"mnuSysTrayUpdate") break;
    ++id;
  }
  const std::wstring caption = frmKorvantaUpdate::UpdateMenuCaption(strText);
  ModifyMenuW(tray_menu_, id, MF_BYCOMMAND | MF_STRING, id, caption.c_str());
}

void frmKorvanta::ReloadThreatDBs() {
  AppRunStateFlags& run = AppRunState();
  if (!parts_ || !run.DatabaseReloadPending) return;
  // A scan or a reload under way: the next schedule check tries again.
  if (run.DatabaseReloadBusy || MainWindow().SystemScanRunning()) return;
  HCURSOR before = nullptr;
  bool loaded = false;
  run.DatabaseReloadBusy = true;
  try {
    before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    MainWindowHost& host = MainWindow();
    const std::wstring old_databases = host.LoadedDatabases();
    loaded = host.LoadDatabases();
    if (loaded) {
      run.DatabaseReloadPending = false;
      UpdateHarmSitesReplaced = false;  // rebuilt into its cache
      if (ShieldPage().IsInitialized()) ShieldPage().UpdateThreatDBsVersionInfo();
      UpdateTrayToolTip(GetNormalTrayToolTip());
      FinishUpdate(host.LoadedDatabases() == old_databases ? frmKorvantaUpdate::kReloadUnchanged : 2);
    } else {
      // Kept pending: the next check loads again. The failure is shown, not
      // called a success.
      errors::SetError(0, L"DBCachesOpen=0");
      basCoreEngine::WriteErrorLog(L"(Korvanta.Update.DBs)", true);
      SetDetailGroup(frmKorvantaUpdate::kDetailsTitle, true);
      SetDetailInfo(frmKorvantaUpdate::kReloadFailedText);
      ShowSysTrayPopup(frmKorvantaUpdate::kReloadFailedText);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Update.DBs)");
  }
  SetCursor(before ? before : LoadCursorW(nullptr, IDC_ARROW));
  run.DatabaseReloadBusy = false;
  if (loaded) {
    run.DatabasesUpdated = true;
    basCoreEngine::RecycleProcessMemory();
  }
  // Real-time protection runs what it skipped while the databases loaded.
  try {
    ShieldWindow().DatabaseReloadEnded();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Update.DBs)");
  }
}

bool frmKorvanta::LoadDatabases() {
  basCoreEngine::LoadThreatDBs(RebuildHarmSiteAsked(), false);
  basProvocativeHeuristic::LoadRules();
  return basCoreEngine::DBCachesOpen();
}

std::wstring frmKorvanta::LoadedDatabases() { return EngineDatabases(); }

void frmKorvanta::RestartWindows() {
  basHelper::TrackSafeExit(false);
  basHelper::RebootSystem();
}

void frmKorvanta::FinishUpdate(int32_t lngCode) {
  if (!parts_) return;
  try {
    SetDefaultTrayIcon();
    SetUpdateMenuProgress(L"");
    const std::wstring text = frmKorvantaUpdate::FinishText(lngCode);
    SetDetailGroup(frmKorvantaUpdate::kDetailsTitle, true);
    SetDetailInfo(text);
    ShowSysTrayPopup(text);
    if (lngCode != 3) return;
    if (MessageBoxW(hwnd_, frmKorvantaUpdate::kRestartQuestion, basDefender::GetAppTitle().c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return;
    MainWindow().RestartWindows();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Update.Finish)");
  }
}

bool frmKorvanta::ShowUpdateEx(bool blnSilent) {
  if (!parts_) return false;
  try {
    if (MainWindow().SystemScanRunning()) return false;
    // Shown before the run starts: a silent run may end inside RunUpdate,
    // and its finish text must not be covered by this one afterwards.
    SetDetailGroup(frmKorvantaUpdate::kDetailsTitle, true);
    SetDetailInfo(frmKorvantaUpdate::kRunningText);
    SetUpdateMenuProgress(L"0%");
    if (!basUpdate::RunUpdate(blnSilent)) {
      // A run that ended inside RunUpdate has shown its finish; one that never
      // started says so, and the tray's entry is itself again.
      if (parts_ && parts_->exbFunctions.DetailsText == frmKorvantaUpdate::kRunningText)
        HandleUpdateProgress(update_rules::FinishMessage(kFinishCloseError));
      return true;
    }
    cpu_platform::PumpMessages();
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Update.Show)");
    return false;
  }
}
