// The main window's command tables, apart from its window so they are tested
// natively: the task pane's groups and items, what a pane item key and a hot
// key do, the accordion of the pane's groups, the tray menu and the tray's
// texts (tooltip, protection states, unhandled threats). Portable.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/program_title.h"

namespace frmKorvantaCommands {

// One item of the task pane: its key, caption and image (1-based place in
// the pane's image list).
struct PaneItem {
  const wchar_t* key;
  const wchar_t* caption;
  int16_t image;
};
struct PaneGroup {
  const wchar_t* key;
  const wchar_t* caption;
  bool open;  // open after a build
  std::vector<PaneItem> items;
};
// The pane's groups in order.
const std::vector<PaneGroup>& PaneTable();
inline constexpr wchar_t kDetailsCaption[] = L"信息";
inline constexpr wchar_t kDetailsTitle[] = L"启动完成";
inline constexpr wchar_t kDetailsText[] = L"请选择您的操作";

// What the main window does for a command.
enum class Command {
  kNone,
  kShowFunction,       // the page of the key itself
  kShowHistory,        // the history page, then its list
  kCustomScan,         // the system-scan page in custom-target mode
  kScanShortcut,       // the system-scan page's targets of a kind (arg)
  kReportThreat,
  kNetworkMonitor,
  kProvocativeHeuristic,
  kDonate,
  kUpdate,
  kMail,
  kHomepage,
  kAbout,              // arg 1: owned by the main window
  kManual,
  kOptionSettings,
  kSupport,
  kSetupWizard,
  kUninstall,
  kRebuildPane,
  kViewShield,
  kViewSystemScan,
  kViewHistory,
  kViewSchedule,
  kViewQuarantine,
  kViewShortcut,
  kOptions,
  kHideToTray,
  kQuit,
};
struct Action {
  Command command = Command::kNone;
  int32_t arg = 0;
  bool operator==(const Action&) const = default;
};

// What clicking a pane item with that key does (its group is not looked at).
Action ItemAction(const std::wstring& key);

// What a key (virtual-key code) with the shift mask (1 Shift, 2 Ctrl, 4 Alt) does.
Action HotKeyAction(int32_t key_code, int32_t shift);

// The accordion: the group operations (group number 1 to 3, open) after a
// click left the group with that number open or closed; -2 (details) and
// other numbers need none.
std::vector<std::pair<int16_t, bool>> GroupClickSteps(int32_t group, bool expanded);

// "√" for true, "×" for false.
std::wstring GetBooleanText(bool state);

// The tray menu: the item names and captions in order ("-" a separator).
struct TrayMenuItem {
  const wchar_t* name;
  const wchar_t* caption;
  bool visible;
};
const std::vector<TrayMenuItem>& TrayMenuTable();
inline constexpr const wchar_t* kTrayTitle = kProgramTitle;

// The first tray item's caption and the balloon for the protection state.
struct ProtectionTexts {
  std::wstring caption, balloon;
};
ProtectionTexts SysTrayMenuTexts(bool running, bool paused);

// The tray's tooltip for the version text and the update database's date.
std::wstring NormalTrayToolTip(const std::wstring& version, const std::wstring& update_date);
// The balloon of a protection switch.
std::wstring RealtimeShieldBalloon(bool on);
// The balloon of a window sent to the tray while protection does not run.
std::wstring StillRunningBalloon();
// The details text for a number of unhandled threats; a balloon goes with
// it when the count is 1 or more. None unhandled after threats were found
// (quarantined, deleted, trusted) is said as such, not as none found.
std::wstring PendingThreatText(int32_t count, bool found = false);

}  // namespace frmKorvantaCommands
