/*
 * Adapts the program's real windows to the interface through which real-time protection reaches
 * them. Calls for results go to the one results window, tray and owner calls go to the main
 * window, and a pending file goes to the behaviour-defence window. The adapter keeps no state: it
 * looks up its target on each call.
 */
#include "windows/shield_results/protection_windows.h"

#include <memory>

#include "protection/protection_windows.h"
#include "windows/main/main_window_services.h"
#include "windows/pause_monitor/frm_confirm_pause_monitor.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/shield_results/shield_results.h"

namespace {

class ProgramProtectionWindows final : public IProtectionWindows {
 public:
  IShieldResultsView& Results() override { return ShieldResultsWindow(); }
  void ShowResults() override { ShieldResultsWindow().Show(); }
  bool ResultsVisible() override { return ShieldResultsWindow().Visible(); }
  void HoldListUpdates() override { ShieldResultsWindow().HoldListUpdates(); }
  void ReleaseListUpdates() override { ShieldResultsWindow().ReleaseListUpdates(); }
  void ApplyHeldUpdates() override { ShieldResultsWindow().ApplyHeldUpdates(); }

  // The item is set before Show, so the window already has it when it appears.
  void ShowPendingDefence(const PendingFileRef& item, bool reload) override {
    frmProvocativeDefence& window = ProvocativeDefenceWindow();
    // Read before Show, which would otherwise make the answer true. A hidden window with reload
    // false is thus only shown, while one already on screen reloads its items. Loaded comes first
    // so that the handle is asked only of a loaded window.
    const bool visible = window.Loaded() && IsWindowVisible(window.hWnd());
    window.SetPendingFile(item);
    window.Show();
    if (visible || reload) window.LoadItems();
  }

  void ShowPauseDialog(HWND owner, std::function<void(int32_t)> confirm) override {
    frmConfirmPauseMonitor::Show(owner, std::move(confirm));
  }

  HWND Owner() override { return MainWindow().hWnd(); }
  bool IsInSysTray() override { return MainWindow().IsInSysTray(); }
  void ShowSysTrayPopup(const std::wstring& text) override { MainWindow().ShowSysTrayPopup(text); }
  void ShowSysTrayPopupRealtimeShield(bool blnEnabled) override {
    MainWindow().ShowSysTrayPopupRealtimeShield(blnEnabled);
  }
  void SetDefaultTrayIcon() override { MainWindow().SetDefaultTrayIcon(); }
  void UpdateShieldMenu(bool blnState) override { MainWindow().UpdateShieldMenu(blnState); }
  void UpdateSysTrayMenu(bool blnPaused) override { MainWindow().UpdateSysTrayMenu(blnPaused); }
};

}  // namespace

void ConnectProtectionWindows() {
  // Ownership of the adapter passes to the protection side.
  SetProtectionWindows(std::make_unique<ProgramProtectionWindows>());
}
