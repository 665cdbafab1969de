// The rules of real-time protection's state that need no window or server:
// the pause methods and their periods, and what the page's command pictures,
// header and status line show for a state.
#pragma once
#include <cstdint>
#include <string>

// The argument of frmShield::PauseResumeMonitorEx.
enum PauseMethodCode : int32_t {
  kPause1Minute = 0,
  kPause3Minutes = 1,
  kPause5Minutes = 2,
  kPause15Minutes = 3,
  kPause30Minutes = 4,
  kPause60Minutes = 5,
  kPause120Minutes = 6,
  kPause180Minutes = 7,
  kPause300Minutes = 8,
  kPauseUntilResumed = 9,
  kPauseSwitchOff = 10,
  kPauseResume = 99,
};

namespace basShieldState {

// The timer period of a pause method in milliseconds; 0 for a pause without
// timer (9, 10 and any value outside the table).
int32_t PausePeriodMs(int32_t udeMethod);

// One command picture of the page: enabled (lit image) or disabled (grey).
struct CommandPicture {
  bool Enabled = false;
  std::wstring ToolTip;
};

// What the protection page shows of the controller's state; the page draws it.
struct ShieldLook {
  CommandPicture Start{false, L"启动保护"};
  CommandPicture Pause{false, L"暂停保护"};
  CommandPicture Stop{false, L"停止保护"};
  std::wstring Title = L"实时保护";  // the header strip
  std::wstring MonitorText;          // the status line
  std::wstring ShieldInfo;           // state column of the protection row
  std::wstring NotSupported;         // set on systems outside the NT family
};

// The pictures and status line of a started or a stopped monitor.
void SetMonitorButtons(ShieldLook& look, bool blnStopped);
// After a resume: pause lit, start grey with the tip "启动保护".
void ShowResumed(ShieldLook& look);
// After a pause: pause grey, start lit with the tip "恢复保护".
void ShowPaused(ShieldLook& look);
// The pictures while no monitor is held: start lit, or while a start is
// under way, stop lit (it ends the start); pause grey.
void ShowWithoutMonitor(ShieldLook& look, bool starting);
// "实时保护:" and "暂停了", "启动了" or "停止了"; "正在启动" instead of
// "停止了" while a start waits for the server's confirmation.
std::wstring ShieldStateTitle(bool monitoring, bool paused, bool starting = false);
// "已启动" or "停止" ("正在启动" while a start waits for the server's
// confirmation, "已暂停" while a started protection is paused), a blank, the
// date and time.
std::wstring ShieldInfoText(bool enabled, const std::wstring& now, bool starting = false,
                            bool paused = false);
// The protection row's state column: the info text, and when reported
// changes were lost (the queue was full), how many and that a scan is due.
std::wstring ChangesLostText(int64_t lost);
std::wstring ShieldRowText(const std::wstring& info, int64_t lost);

}  // namespace basShieldState
