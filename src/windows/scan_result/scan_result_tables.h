// The scan-result control as data: the columns of its three lists, the nine
// statistics rows, the icons and buttons of its three toolbars, the entries
// of its menus, when each threat command is enabled, and the log kind of a
// threat status. Portable; scan_result_win.cpp builds the windows from it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scan_result {

// ThreatScanMethodCode: whose results a control shows.
enum ThreatScanMethodCode : int32_t { kOnDemandScan = 0, kRealTimeShield = 1, kPendingList = 2 };
// The history entry's action type of actions taken outside a scan, as the
// quarantine page's commands are: the protection page counts no scan for it.
inline constexpr int32_t kActionsOutsideAScan = 2;

// ThreatCommandCode: the 1-based positions of the threat toolbar's buttons.
enum ThreatCommandCode : int32_t {
  kCmdAdd = 1,
  kCmdReport = 2,
  kCmdLocate = 3,
  kCmdWebQuery = 4,
  kCmdFind = 5,
  kCmdCheckAll = 6,
  kCmdUncheckAll = 7,
  kCmdExport = 8,
  kCmdSeparator = 9,
  kCmdClean = 10,
  kCmdDelete = 11,
  kCmdQuarantine = 12,
  kCmdIgnore = 13,
  kCmdDiscard = 14,
  kCmdTrust = 15,
};
constexpr int32_t kThreatCommandCount = 15;

// ScanLogTypeCode: the log list's icons.
enum ScanLogTypeCode : int32_t {
  kLogInformation = 0,
  kLogError = 1,
  kLogThreatFound = 2,
  kLogQuarantined = 3,
  kLogIgnored = 4,
  kLogCleaned = 5,
  kLogQuarantinedThreat = 6,  // shown with icon 3
};

// Threat-list columns the other code reads by number.
enum ThreatColumn : int32_t {
  kColFile = 0,
  kColThreat = 1,
  kColStatus = 3,
  kColFolder = 6,
  kColStatusCode = 9,
  kColCollectionIndex = 12,
};

struct ColumnSpec {
  std::wstring_view caption;
  int16_t width;  // pixels; 0 hides the column
};
std::span<const ColumnSpec> ThreatColumns();      // 15
std::span<const ColumnSpec> LogColumns();         // 3
std::span<const ColumnSpec> StatisticsColumns();  // 13

struct StatisticsRowSpec {
  std::wstring_view text;
  int32_t icon;  // resource number
};
std::span<const StatisticsRowSpec> StatisticsRows();  // 9, one per ScanContentCode

// Icon resource numbers of the small image lists, by image index.
std::span<const int32_t> ThreatListIcons();      // 6, ThreatRowIconCode
std::span<const int32_t> LogListIcons();         // 6, ScanLogTypeCode 0 to 5
std::span<const int32_t> StatisticsListIcons();  // 9, as the rows

// Toolbars: icon resource numbers by image index, then the buttons.
enum ButtonStyle : int32_t { kPlain = 0, kSeparator = 1, kDropDown = 8 };
struct ToolbarButtonSpec {
  int32_t image;  // -1 none
  std::wstring_view caption;
  std::wstring_view tip;
  ButtonStyle style;
  bool hidden;
  bool caption_on_any_screen;  // else only on screens of 1024 pixels or more
};
std::span<const int32_t> ThreatToolbarIcons();  // 14
std::span<const ToolbarButtonSpec> ThreatToolbarButtons();  // 15
std::span<const int32_t> LogToolbarIcons();
std::span<const ToolbarButtonSpec> LogToolbarButtons();  // 6
std::span<const int32_t> StatisticsToolbarIcons();
std::span<const ToolbarButtonSpec> StatisticsToolbarButtons();  // 2
// The caption a button shows on a screen of that width in pixels (a wide
// screen's, basDefender::LimitToWideScreen).
std::wstring_view ButtonCaption(const ToolbarButtonSpec& button, int32_t screen_width);

// When a threat command or popup entry is enabled (SetListState).
enum class EnableRule { kNone, kDatabase, kState, kRows, kAlways };
EnableRule ThreatCommandRule(int32_t command);
// The enabled state SetListState gives: nothing for a command it leaves alone.
std::optional<bool> EnabledBy(EnableRule rule, bool state, int32_t rows, bool database_loaded);

// The threat list's popup menu mnuVirOp, in order ("-" a separator).
struct MenuEntrySpec {
  std::wstring_view name;
  std::wstring_view caption;
  EnableRule rule;
  bool hidden;
};
std::span<const MenuEntrySpec> ThreatPopupEntries();
constexpr std::wstring_view kThreatPopupCaption = L"扫描结果操作(&O)";

// The arrow menu of a threat command (commands 1 and 10 to 15); empty name
// for the others.
struct ArrowMenuSpec {
  std::wstring_view name;
  std::wstring_view caption;
  MenuEntrySpec first, second;
};
ArrowMenuSpec ThreatArrowMenu(int32_t command);

// The name under which a list remembers its column widths: the list's name,
// ".", the scan method in decimal ("lvScanResults.0").
std::wstring RememberedWidthsName(std::wstring_view list_name, int32_t scan_method);

// GetStatusLogType: the log kind of a ThreatStatusCode.
int32_t GetStatusLogType(int32_t status);
// The log-list image of a log kind: kinds 0 to 5 their own, a quarantined
// threat (6) the quarantine picture 3, anything else information.
int32_t LogKindImage(int32_t kind);

// Texts the control keeps for its actions and its file column.
constexpr std::wstring_view kActionConfirmation = L"您真的要对这些文件进行操作吗？";
constexpr std::wstring_view kFileColumnTemplate = L"文件 (共%1)";
// The file column's caption for a row count ("文件" for an empty list).
std::wstring FileColumnCaption(int32_t rows);

// Placement of the pages in the control (twips): the tab strip fills the
// control, the stacked pages sit inside it.
struct Rect {
  float left, top, width, height;
};
Rect PageRect(float control_width, float control_height);
// The list below a page's toolbar (page units).
Rect ListRect(float page_width, float page_height, float toolbar_top, float toolbar_height);

}  // namespace scan_result
