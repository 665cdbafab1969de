/*
 * Turns protection state into what the page shows. The look functions change only some fields of
 * the caller's ShieldLook, so earlier values remain in the others; the text functions build new
 * strings. Nothing is kept between calls, and redrawing is left to the caller.
 */
#include "protection/shield_state.h"

namespace basShieldState {

int32_t PausePeriodMs(int32_t udeMethod) {
  // Indexed by the pause code, so the order must match PauseMethodCode: kPause15Minutes is 3,
  // giving 15 * 60000 = 900000 ms.
  static constexpr int32_t kMinutes[] = {1, 3, 5, 15, 30, 60, 120, 180, 300};
  if (udeMethod < kPause1Minute || udeMethod > kPause300Minutes) return 0;
  return kMinutes[udeMethod] * 60000;
}

void SetMonitorButtons(ShieldLook& look, bool blnStopped) {
  look.Start.Enabled = blnStopped;
  look.Stop.Enabled = !blnStopped;
  look.Pause.Enabled = !blnStopped;
  look.MonitorText = blnStopped ? L"(实时保护停止了)" : L"(实时保护启动了)";
}

void ShowResumed(ShieldLook& look) {
  look.Pause.Enabled = true;
  look.Start.Enabled = false;
  look.Start.ToolTip = L"启动保护";
}

void ShowPaused(ShieldLook& look) {
  look.Pause.Enabled = false;
  look.Start.Enabled = true;
  look.Start.ToolTip = L"恢复保护";
}

void ShowWithoutMonitor(ShieldLook& look, bool starting) {
  look.Start.Enabled = !starting;
  look.Stop.Enabled = starting;
  look.Pause.Enabled = false;
}

// monitoring outranks starting, and paused counts only while monitoring.
std::wstring ShieldStateTitle(bool monitoring, bool paused, bool starting) {
  if (monitoring) return paused ? L"实时保护:暂停了" : L"实时保护:启动了";
  return starting ? L"实时保护:正在启动" : L"实时保护:停止了";
}

std::wstring ShieldInfoText(bool enabled, const std::wstring& now, bool starting, bool paused) {
  const wchar_t* state = enabled ? (paused ? L"已暂停" : L"已启动") : starting ? L"正在启动" : L"停止";
  return state + std::wstring(L" ") + now;
}

std::wstring ChangesLostText(int64_t lost) {
  return L"变更记录已丢失 " + std::to_wstring(lost) + L" 条，请扫描系统";
}

std::wstring ShieldRowText(const std::wstring& info, int64_t lost) {
  // A zero or negative count leaves info unchanged.
  return lost > 0 ? info + L"；" + ChangesLostText(lost) : info;
}

}  // namespace basShieldState
