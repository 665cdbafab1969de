// frmKorvanta's tray icon, its balloons and its menu (mnuSysTray).
#include <string>

#include "actions/threat_collection.h"
#include "detection/threat_db_cache.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/version_info.h"
#include "protection/shield_controller.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "windows/helpers/window_helpers.h"
#include "windows/main/main_commands.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/system_changes/frm_system_changes.h"

namespace {

// Menu item numbers: the item's place in the menu table plus this.
constexpr UINT kFirstTrayCommand = 0x100;

// Every table entry takes a number, separators and hidden items included, so the count agrees with
// MakeTray: the third entry is 0x102 whether or not the second is shown. A name not in the table
// gives 0, below the first number handed out.
UINT TrayCommandOf(const wchar_t* name) {
  UINT id = kFirstTrayCommand;
  for (const frmKorvantaCommands::TrayMenuItem& item : frmKorvantaCommands::TrayMenuTable()) {
    if (std::wstring_view(item.name) == name) return id;
    ++id;
  }
  return 0;
}

}  // namespace

// Asked afresh on each call and not cached here, so the icon, the menu text and the tooltip stay
// as they were until one of the update methods runs.
bool frmKorvanta::ProtectionRuns() { return ShieldWindow().IsMonintoring(); }

// Needs parts_ and has to run before ShowInSysTray, which can only hide the window while there is
// no tray object. The menu made here lives until UnloadFrame destroys it.
void frmKorvanta::MakeTray() {
  if (!parts_) return;
  parts_->tray = std::make_unique<cSystray>();
  // Named, so tools outside the process find the icon's window.
  SetWindowTextW(parts_->tray->lHWnd(), L"KorvantaTray");
  parts_->tray_up = parts_->tray->MouseUp.Subscribe([this](int16_t& button) { TrayMouseUp(button); });
  tray_menu_ = CreatePopupMenu();
  UINT id = kFirstTrayCommand;
  for (const frmKorvantaCommands::TrayMenuItem& item : frmKorvantaCommands::TrayMenuTable()) {
    // A menu has no hidden items: a hidden one is left out.
    if (item.visible) {
      if (std::wstring_view(item.caption) == L"-")
        AppendMenuW(tray_menu_, MF_SEPARATOR, id, nullptr);
      else
        AppendMenuW(tray_menu_, MF_STRING, id, item.caption);
    }
    // Counted for hidden items too. TrayMenuCommand uses the number as an index into the table, so
    // skipping one would shift every later command to its neighbour.
    ++id;
  }
}

// Also called when the icon is already up, as when the user minimises the window: MainProc then
// asks for both the balloon and the hiding.
void frmKorvanta::ShowInSysTray(bool blnBalloon, bool blnHide) {
  if (!parts_ || !parts_->tray) {
    if (blnHide && hwnd_) ShowWindow(hwnd_, SW_HIDE);
    return;
  }
  cSystray& tray = *parts_->tray;
  try {
    tray.SetSysTrayToolTip(GetNormalTrayToolTip());
    tray.SysTrayShow(true);
    TrayIconForState();
    if (blnBalloon && tray.IsBalloonCapable()) {
      Popup(MainWindow().ProtectionRuns() ? frmKorvantaCommands::RealtimeShieldBalloon(true)
                             : frmKorvantaCommands::StillRunningBalloon());
    }
    if (blnHide && hwnd_) {
      // Minimising sends WM_SIZE to MainProc before ShowWindow returns, and MainProc answers a
      // minimise by calling this method. The flag stops that second, nested call.
      parts_->hiding = true;
      if (!IsIconic(hwnd_)) ShowWindow(hwnd_, SW_MINIMIZE);
      ShowWindow(hwnd_, SW_HIDE);
      parts_->hiding = false;
    }
    in_tray_ = true;
  } catch (...) {
    // Left set after a failure, the flag would keep later minimises from going to the tray.
    if (parts_) parts_->hiding = false;
    basCoreEngine::LogCaught(L"(Korvanta.Tray.Add)");
  }
}

// With in_tray_ cleared, RecoverKorvantaFromSysTray does nothing and update progress no longer
// changes the icon.
void frmKorvanta::RemoveFromSysTray() {
  try {
    if (parts_ && parts_->tray) parts_->tray->SysTrayShow(false);
    in_tray_ = false;
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Tray.Remove)");
  }
}

// in_tray_ stays true afterwards, because the icon remains beside the open window and a later
// click must work again.
void frmKorvanta::RecoverKorvantaFromSysTray() {
  if (!in_tray_ || !hwnd_ || !parts_) return;
  try {
    // MainProc records 2 for a maximised window and 0 for a normal one, and leaves the value alone
    // on a minimise, so a window maximised before hiding comes back maximised.
    ShowWindow(hwnd_, parts_->last_window_state == 2 ? SW_SHOWMAXIMIZED : SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    basHelper::SetForeground(hwnd_);
    SetFocus(hwnd_);
    // Done once after a start to the tray; later recoveries leave the window where the user put
    // it.
    if (basDefender::Switches().AutoStart && !centred_) {
      basHelper::CenterForm(hwnd_);
      centred_ = true;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.SysTray.Recover)");
  }
}

// FinishUpdate calls this to replace the last progress icon with the one for the current
// protection state.
void frmKorvanta::SetDefaultTrayIcon() {
  TrayIconForState();
}

void frmKorvanta::TrayIconForState() {
  if (!parts_ || !parts_->tray) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const int id = MainWindow().ProtectionRuns() ? 1 : 162;  // the window's icon while protection runs
  // LR_SHARED leaves the icon with the system: repeated calls load no new copies, and the handle
  // must not be destroyed.
  HICON icon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  UpdateTrayIcon(icon);
  parts_->tray_icon_id = id;
}

void frmKorvanta::UpdateTrayIcon(HICON icon) {
  try {
    if (parts_ && parts_->tray) parts_->tray->SysTrayIconFromHandle(icon);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Tray.Icon)");
  }
}

void frmKorvanta::UpdateTrayToolTip(const std::wstring& strText) {
  try {
    if (parts_ && parts_->tray) parts_->tray->SetSysTrayToolTip(strText);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Tray.ToolTip)");
  }
}

// Holds the date of database group 1, so ReloadThreatDBs sets the tooltip again after a successful
// load.
std::wstring frmKorvanta::GetNormalTrayToolTip() {
  return frmKorvantaCommands::NormalTrayToolTip(basHelper::GetVersionText(),
                                                basCoreEngine::GetThreatDBGroup(1).MaxDate);
}

void frmKorvanta::ShowSysTrayPopup(const std::wstring& strText) {
  Popup(strText);
}

// The balloons of this form all pass through here, so turning ShowNotifications off silences them
// together while menu and pane texts still change.
void frmKorvanta::Popup(const std::wstring& text) {
  if (!parts_ || !parts_->tray || !basDefender::Settings().ShowNotifications) return;
  try {
    cSystray& tray = *parts_->tray;
    tray.SetBalloonIcon(4);  // the tray entry's own icon
    tray.SetBalloonTitle(frmKorvantaCommands::kTrayTitle);
    tray.SetBalloonText(text);
    tray.BalloonShow(true, 5000);
    // Other handlers can run inside this call, so callers should expect changed state when Popup
    // returns.
    cpu_platform::PumpMessages();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Korvanta.Tray.Pop)");
  }
}

void frmKorvanta::ShowSysTrayPopupRealtimeShield(bool blnEnabled) {
  Popup(frmKorvantaCommands::RealtimeShieldBalloon(blnEnabled));
}

void frmKorvanta::UpdateShieldMenu(bool blnState) {
  (void)blnState;  // the tray menu's protection item follows UpdateSysTrayMenu
}

void frmKorvanta::UpdateSysTrayMenu(bool blnPaused) {
  if (!parts_) return;
  const frmKorvantaCommands::ProtectionTexts texts =
      frmKorvantaCommands::SysTrayMenuTexts(MainWindow().ProtectionRuns(), blnPaused);
  const UINT id = TrayCommandOf(L"mnuSysTraySetupMonitor");
  // The same number is passed as the item to find and as its new number; otherwise the changed
  // item would no longer lead to its command.
  ModifyMenuW(tray_menu_, id, MF_BYCOMMAND | MF_STRING, id, texts.caption.c_str());
  Popup(texts.balloon);
}

// The pane text is set for any count, the balloon only from 1 up: a count of 0 changes the pane
// quietly, 3 does both.
void frmKorvanta::UpdatePendingThreatInfo(int32_t count) {
  if (!parts_) return;
  // The threats still listed (handled ones among them) tell whether any were found.
  const std::wstring text =
      frmKorvantaCommands::PendingThreatText(count, basCoreEngine::CountThreats(2, -1) > 0);
  if (count >= 1) Popup(text);
  SetDetailGroup(L"威胁", true);
  SetDetailInfo(text);
}

void frmKorvanta::RefreshPendingThreatInfo() {
  UpdatePendingThreatInfo(basCoreEngine::CountThreats(2, 0));
}

// Button 1 brings the window back, button 2 opens the menu, and other buttons are ignored.
void frmKorvanta::TrayMouseUp(int16_t button) {
  if (button == 1) {
    RecoverKorvantaFromSysTray();
    return;
  }
  if (button != 2 || !parts_ || !parts_->tray || !tray_menu_) return;
  POINT at{};
  GetCursorPos(&at);
  parts_->tray->BeforePopup();
  // TPM_RETURNCMD makes the call wait and return the chosen number instead of sending WM_COMMAND.
  // It returns 0 when the menu is dismissed without a choice.
  const UINT id = static_cast<UINT>(TrackPopupMenu(tray_menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                   at.x, at.y, 0, parts_->tray->lHWnd(), nullptr));
  // So the menu closes when the user clicks elsewhere next time.
  PostMessageW(parts_->tray->lHWnd(), WM_NULL, 0, 0);
  if (id) TrayMenuCommand(id);
}

void frmKorvanta::TrayMenuCommand(UINT id) {
  const auto& table = frmKorvantaCommands::TrayMenuTable();
  // Keeps the index inside the table: with 12 entries, 0x100 to 0x10B pass and 0x10C is dropped.
  if (id < kFirstTrayCommand || id >= kFirstTrayCommand + table.size()) return;
  const std::wstring_view name = table[id - kFirstTrayCommand].name;
  frmShield& shield = ShieldWindow();
  if (name == L"mnuSysTraySetupMonitor") {
    // One menu item serves both cases, so the state is read at the click and not taken from the
    // caption.
    if (MainWindow().ProtectionRuns()) {
      shield.PauseResumeMonitor();
    } else if (!shield.Starting()) {
      // The item starts a stopped protection; a start under way goes on
      // (the same call would end it).
      shield.SetupMonitor(false);
    }
  } else if (name == L"mnuSysTrayViewThreates") {
    shield.ShowShieldResults();
  } else if (name == L"mnuSysTrayViewChanges") {
    basSystemChanges::ShowSystemChangesEx();
  } else if (name == L"mnuSysTrayConfigMonitor") {
    // Options are a page inside the main window, so a window hidden in the tray has to come back
    // first.
    RecoverKorvantaFromSysTray();
    ShowOptionSettings(L"frmShieldSettings");
  } else if (name == L"mnuSysTrayReportThreat") {
    RecoverKorvantaFromSysTray();
    ShowReportThreat();
  } else if (name == L"mnuSysTrayShowKorvanta") {
    RecoverKorvantaFromSysTray();
  } else if (name == L"mnuSysTrayUpdate") {
    // While a system scan runs, ShowUpdateEx returns false without starting anything, and the
    // click has no effect.
    ShowUpdateEx(false);
  } else if (name == L"mnuSysTrayAbout") {
    ShowAbout(false);
  } else if (name == L"mnuSysTrayExit") {
    ExitProgram();
  }
}
