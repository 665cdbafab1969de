// frmKorvanta's task pane, page switching and hot keys.
#include <string>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "startup/entry_services.h"
#include "startup/settings_files.h"
#include "windows/about/frm_about.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "windows/helpers/shell_commands.h"
#include "windows/history/history_page.h"
#include "windows/main/app_run_state.h"
#include "windows/main/frm_donate.h"
#include "windows/main/frm_status.h"
#include "windows/main/main_commands.h"
#include "windows/main/main_shutdown_win.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/options/options_page.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "windows/system_scan/system_scan_services.h"

using frmKorvantaCommands::Command;

const std::wstring& frmKorvanta::CurrentKey() const {
  static const std::wstring none;
  return parts_ ? parts_->current_key : none;
}

void frmKorvanta::BuildFunctionPane() {
  if (!parts_) return;
  controls::isExplorerBar& pane = parts_->exbFunctions;
  try {
    pane.DisableUpdates(true);
    pane.SetBackColor(0x8000000F);
    pane.PaneBackColor = 0x8000000F;
    pane.GroupHeaderBackColor = RGB(240, 240, 240);
    pane.GroupBorderColor = RGB(192, 192, 192);
    pane.GroupBackColor = 0xFFFFFF;
    pane.BorderOffset = 4;
    pane.ShowFocusRect = false;
    pane.HighlightCurrent = true;
    pane.ClearStructure();
    pane.SetImageList(&parts_->il16);
    for (const frmKorvantaCommands::PaneGroup& group : frmKorvantaCommands::PaneTable()) {
      pane.AddGroup(group.key, group.caption);
      for (const frmKorvantaCommands::PaneItem& item : group.items)
        pane.AddItem(group.key, item.key, item.caption, static_cast<int>(item.image));
    }
    for (const frmKorvantaCommands::PaneGroup& group : frmKorvantaCommands::PaneTable())
      if (!group.open) pane.ExpandGroup(group.key, false);
    pane.AddDetailsGroup(frmKorvantaCommands::kDetailsCaption, frmKorvantaCommands::kDetailsTitle,
                         frmKorvantaCommands::kDetailsText);
    pane.SetDetailsGroup(true);
    pane.DisableUpdates(false);
    pane.Refresh();
  } catch (...) {
    pane.DisableUpdates(false);
    basCoreEngine::LogCaught(L"(Korvanta.Functions.Init)");
  }
}

void frmKorvanta::InitViews() {
  if (!parts_) return;
  MainWindowParts& p = *parts_;
  try {
    p.perspective.SetParentWnd(p.picPerspective.hwnd());
    basDefender::SetSplashStatus(L"正在加载功能模块(实时保护)...");
    const std::vector<MainPage>& table = p.page_table ? *p.page_table : MainPageTable();
    // Only the page shown first is made now: each other page makes its
    // window at its first showing (or when a command needs it), so the
    // window shows without waiting for pages the user may never open.
    for (const MainPage& page : table) {
      p.pages.push_back(page.make());
      p.perspective.AddPerspective(page.key, *p.pages.back());
    }
    // The first page is laid out once, at the size it shows with.
    ArrangeControls();
    ViewShield();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Views.Init)");
  }
}

void frmKorvanta::ShowFunction(const std::wstring& key) {
  if (!parts_) return;
  MainWindowParts& p = *parts_;
  try {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    p.current_key = key;
    IHostedPage* shown = p.perspective.Page(key);
    const bool first = shown && !shown->IsInitialized();
    p.perspective.SetPerspective(key);
    if (first) basCoreEngine::TimingStep(L"Page." + key);
    // The page shown takes the keys while the window is the active one.
    if (IHostedPage* page = p.perspective.Page(key))
      if (GetActiveWindow() == hwnd_ && page->hwnd()) SetFocus(page->hwnd());
    SetCursor(before ? before : LoadCursorW(nullptr, IDC_ARROW));
  } catch (...) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    basCoreEngine::LogCaught(L"(Korvanta.Function.Show)");
  }
}

void frmKorvanta::ViewSystemScan() {
  if (!parts_) return;
  if (CurrentKey() != L"frmSystemScan") ShowFunction(L"frmSystemScan");
}

void frmKorvanta::ShowReportThreatEx(const std::wstring& strFile) {
  ReportThreatPage().AddFile(strFile);
  ShowReportThreat();
  RecoverKorvantaFromSysTray();
}

void frmKorvanta::ShowProvocativeHeuristicEx(const std::wstring& strFile) {
  ShowProvocativeHeuristic();
  if (parts_) ProvocativeHeuristicPage().DetectFile(strFile);
}

void frmKorvanta::ShowOptionSettings(const std::wstring& strKey) {
  frmOptions& options = OptionsPage();
  options.SetFunctionSetting(strKey);
  // A page already in front gets no new showing: it opens the category itself.
  const bool in_front = options.IsInitialized() && IsWindowVisible(options.hwnd());
  ShowOptions();
  if (in_front) options.ShowUI();
}

void frmKorvanta::ShowAbout(bool blnOwned) {
  if (!parts_) return;
  // Modeless; owned by the main window when asked (from the support page).
  ShowAboutWindow(blnOwned ? hwnd_ : nullptr);
  // The owned window embeds the current page again once it is up.
  if (blnOwned) parts_->perspective.Refresh(parts_->current_key);
}

void frmKorvanta::ShowSetupWizard() {
  if (!parts_) return;
  // Modeless; owned by the main window once it is ready, unowned during its start-up.
  ShowSetupWizardWindow(AppRunState().MainWindowReady ? hwnd_ : nullptr);
}

void frmKorvanta::ShowDonateWindow() {
  if (!parts_) return;
  try {
    // Modeless; owned by the main window once it is ready.
    ShowDonateDialog(AppRunState().MainWindowReady ? hwnd_ : nullptr);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Donate.Show.2)");
  }
}

void frmKorvanta::UninstallMe() {
  if (parts_) MainShutdown::UninstallMe();
}

void frmKorvanta::SetDetailGroup(const std::wstring& strTitle, bool blnVisible) {
  if (!parts_) return;
  parts_->exbFunctions.SetDetailsGroupTitle(strTitle);
  parts_->exbFunctions.SetDetailsGroup(blnVisible);
  cpu_platform::PumpMessages();
}

void frmKorvanta::SetDetailInfo(const std::wstring& strText) {
  if (!parts_) return;
  parts_->exbFunctions.SetDetailsText(strText);
  cpu_platform::PumpMessages();
}

std::wstring frmKorvanta::GetBooleanText(bool blnState) {
  return frmKorvantaCommands::GetBooleanText(blnState);
}

void frmKorvanta::Quit() {
  ShowInSysTray(true, true);
}

void frmKorvanta::ExitProgram() {
  // The program's own unload: the close decision knows it from the tray's or the user's.
  if (hwnd_) MainShutdown::ExitProgram();
}

namespace {

// What a command does on the main window.
void Run(frmKorvanta& form, const frmKorvantaCommands::Action& action, const std::wstring& key) {
  switch (action.command) {
    case Command::kNone: return;
    case Command::kShowFunction: form.ShowFunction(key); return;
    case Command::kShowHistory: {
      form.ShowFunction(key);
      // The history page's list (a page a test put there has none).
      IHostedPage* page = form.Perspective() ? form.Perspective()->Page(key) : nullptr;
      if (dynamic_cast<HistoryPageRef*>(page)) HistoryPage().InitEx();
      return;
    }
    case Command::kCustomScan:
      form.ShowFunction(L"frmSystemScan");
      SystemScanCustomTargets();
      return;
    case Command::kScanShortcut:
      // The page takes targets only once it is loaded.
      form.ShowFunction(L"frmSystemScan");
      SystemScanTargetsEx(action.arg, false);
      return;
    case Command::kReportThreat: form.ShowReportThreat(); return;
    case Command::kNetworkMonitor: form.ShowNetworkMonitor(); return;
    case Command::kProvocativeHeuristic: form.ShowProvocativeHeuristic(); return;
    case Command::kDonate: form.ShowDonateWindow(); return;
    case Command::kUpdate: form.ShowUpdateEx(false); return;
    case Command::kMail: basHelper::SendFeedbackMail(); return;
    case Command::kHomepage: basHelper::OpenHomePage(); return;
    case Command::kAbout: form.ShowAbout(action.arg != 0); return;
    case Command::kManual: basDefender::ShowManual(); return;
    case Command::kOptionSettings: form.ShowOptionSettings(L"frmShieldSettings"); return;
    case Command::kSupport: form.ShowSupport(); return;
    case Command::kSetupWizard: form.ShowSetupWizard(); return;
    case Command::kUninstall:
      form.UninstallMe();
      return;
    case Command::kRebuildPane: form.SetFunctions(false); return;
    case Command::kViewShield: form.ViewShield(); return;
    case Command::kViewSystemScan: form.ViewSystemScan(); return;
    case Command::kViewHistory: form.ViewHistory(); return;
    case Command::kViewSchedule: form.ViewSchedule(); return;
    case Command::kViewQuarantine: form.ViewQuarantine(); return;
    case Command::kViewShortcut: form.ViewShortcut(); return;
    case Command::kOptions: form.ShowOptions(); return;
    case Command::kHideToTray: form.ShowInSysTray(true, true); return;
    case Command::kQuit: form.Quit(); return;
  }
}

}  // namespace

void frmKorvanta::ItemClick(const std::wstring& group, const std::wstring& item) {
  (void)group;  // the item key alone decides
  Run(*this, frmKorvantaCommands::ItemAction(item), item);
}

void frmKorvanta::GroupClick(int32_t group, bool& expanded) {
  if (!parts_) return;
  controls::isExplorerBar& pane = parts_->exbFunctions;
  for (const auto& [number, open] : frmKorvantaCommands::GroupClickSteps(group, expanded))
    pane.ExpandGroup(pane.GroupKey(number), open);
}

void frmKorvanta::HandleMainKeys(int16_t& KeyCode, int16_t Shift) {
  if (!parts_) return;
  const frmKorvantaCommands::Action action = frmKorvantaCommands::HotKeyAction(KeyCode, Shift);
  Run(*this, action, L"");
}
