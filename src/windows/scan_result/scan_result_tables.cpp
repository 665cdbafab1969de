/*
 * Holds the constant tables behind the scan-result control's lists, toolbars and menus, together
 * with small functions that pick from them or work out a caption, an enabled state or a rectangle.
 * The control gets the tables as spans over constant arrays, so the spans stay valid for the whole
 * run. Many tables are tied together by position: a button to its icon and its enable rule, a
 * statistics row to its scan content, a list column to the number under which other code writes
 * it. Reordering one therefore means changing its partners too. Nothing here keeps state.
 */
#include "windows/scan_result/scan_result_tables.h"

#include <array>

#include "startup/entry_services.h"

namespace scan_result {
namespace {

// The order is fixed by the code that fills the rows: column 7 takes the details, 8 the threat
// index, 10 the guid, 12 the position in the collection and 13 the pending mark. The columns from
// 8 on have width 0 and carry data for the program, not for the user.
constexpr std::array<ColumnSpec, 15> kThreatColumns{{
    {L"文件", 150},
    {L"威胁", 100},
    {L"性质", 80},
    {L"状态", 120},
    {L"扫描方式", 80},
    {L"扫描时间", 90},
    {L"路径", 400},
    {L"详细信息", 500},
    {L"索引1", 0},
    {L"状态", 0},
    {L"数据", 0},
    {L"类型", 0},
    {L"索引2", 0},
    {L"Pending", 0},
    {L"目标", 0},
}};

constexpr std::array<ColumnSpec, 3> kLogColumns{{{L"时间", 160}, {L"事件", 500}, {L"类型", 0}}};

// After the name column come twelve counters, and counter type n is shown in column n + 1.
// ResetStatistics clears columns 1 to 12, so a further counter needs a change there too.
constexpr std::array<ColumnSpec, 13> kStatisticsColumns{{
    {L"对象", 160},
    {L"已扫描", 70},
    {L"已识别", 70},
    {L"未清除", 70},
    {L"已删除", 70},
    {L"已隔离", 70},
    {L"压缩文件", 70},
    {L"可执行文件", 70},
    {L"邮件文件", 70},
    {L"多媒体文件", 70},
    {L"图片文件", 70},
    {L"数据文件", 70},
    {L"实际所有", 70},
}};

// The row number is the scan content that SetScanStatistics is given. Row 0 is the total, which
// the counting methods raise along with the content's own row.
constexpr std::array<StatisticsRowSpec, 9> kStatisticsRows{{
    {L"全部", 141},
    {L"系统内存", 154},
    {L"自动启动", 138},
    {L"系统服务", 157},
    {L"注册表", 155},
    {L"系统区", 153},
    {L"网络", 135},
    {L"所有硬盘", 151},
    {L"所有可移动介质", 152},
}};
// The same nine numbers as in the rows above, in the same order; a change to one list belongs in
// the other.
constexpr std::array<int32_t, 9> kStatisticsIcons{141, 154, 138, 157, 155, 153, 135, 151, 152};

constexpr std::array<int32_t, 6> kThreatListIcons{167, 139, 135, 142, 168, 169};
constexpr std::array<int32_t, 6> kLogListIcons{137, 139, 141, 135, 138, 110};

constexpr std::array<int32_t, 14> kThreatToolbarIcons{128, 118, 117, 134, 108, 120, 160,
                                                      104, 130, 102, 119, 129, 132, 159};
// The first number of a button is a position in the icon list above, 0 to 13, and the separator
// has -1. The separator still takes up a place, the ninth, which shifts the numbers of the
// commands after it.
constexpr std::array<ToolbarButtonSpec, 15> kThreatButtons{{
    {0, L"添加", L"添加要扫描的文件", kDropDown, false, false},
    {3, L"报告", L"报告", kPlain, false, false},
    {2, L"", L"在资源管理器中定位该文件", kPlain, false, false},
    {1, L"", L"在网络上查询", kPlain, false, false},
    {4, L"", L"查找", kPlain, false, false},
    {5, L"", L"勾选全部威胁", kPlain, true, false},
    {6, L"", L"取消勾选全部威胁", kPlain, true, false},
    {7, L"", L"导出威胁列表", kPlain, true, false},
    {-1, L"", L"", kSeparator, false, false},
    {8, L"清除", L"清除勾选", kDropDown, false, false},
    {9, L"删除", L"直接删除勾选", kDropDown, false, false},
    {10, L"隔离", L"隔离勾选", kDropDown, false, false},
    {11, L"", L"忽略勾选", kDropDown, false, false},
    {12, L"", L"放弃勾选", kDropDown, false, false},
    {13, L"", L"添加勾选项目到信任区域", kDropDown, false, false},
}};

constexpr std::array<int32_t, 5> kLogToolbarIcons{108, 120, 160, 104, 102};
// Here too the first number points into the icon list just above, 0 to 4, with -1 for the
// separator.
constexpr std::array<ToolbarButtonSpec, 6> kLogButtons{{
    {0, L"", L"查找", kPlain, false, false},
    {1, L"", L"勾选全部日志", kPlain, false, false},
    {2, L"", L"取消勾选全部日志", kPlain, false, false},
    {3, L"", L"导出日志列表", kPlain, false, false},
    {-1, L"", L"", kSeparator, false, false},
    {4, L"删除勾选日志", L"", kPlain, false, true},
}};

constexpr std::array<int32_t, 2> kStatisticsToolbarIcons{108, 104};
constexpr std::array<ToolbarButtonSpec, 2> kStatisticsButtons{{
    {0, L"", L"查找", kPlain, false, false},
    {1, L"", L"导出列表", kPlain, false, false},
}};

using R = EnableRule;
// One rule for each entry of kThreatButtons, in the same order. The ninth, R::kNone, belongs to
// the separator.
constexpr std::array<EnableRule, 15> kCommandRules{R::kDatabase, R::kState, R::kState, R::kState,
                                                   R::kState,    R::kRows,  R::kRows,  R::kRows,
                                                   R::kNone,     R::kRows,  R::kRows,  R::kRows,
                                                   R::kRows,     R::kRows,  R::kRows};

// The dividers carry R::kNone, for which EnabledBy gives no answer. Entries that work on a single
// threat follow the list state, and those for checked or all rows need at least one row.
constexpr std::array<MenuEntrySpec, 19> kThreatPopup{{
    {L"mnuVirOpReport", L"详细信息(&R)", R::kState, false},
    {L"mnuVirOpLocate", L"浏览器中定位(&L)", R::kState, true},
    {L"mnuVirOpViewInfo", L"网络查询(&I)", R::kState, false},
    {L"mnuVirOpHR", L"-", R::kNone, false},
    {L"mnuVirOpCheckAll", L"勾选所有(&K)", R::kRows, false},
    {L"mnuVirOpUnCheckAll", L"全部都不选(&N)", R::kRows, false},
    {L"mnuVirOpCheckReverse", L"反向选择(&E)", R::kRows, false},
    {L"mnuVirOpHR5", L"-", R::kNone, false},
    {L"mnuVirOpQuarantineChecked", L"隔离勾选(&Q)", R::kRows, false},
    {L"mnuVirOpRemoveChecked", L"清除勾选(&M)", R::kRows, false},
    {L"mnuVirOpDeleteChecked", L"直接删除勾选(&D)", R::kRows, false},
    {L"mnuVirOpIgnoreChecked", L"忽略勾选(&O)", R::kRows, false},
    {L"mnuVirOpAddToExcludeChecked", L"信任勾选(&T)", R::kRows, false},
    {L"mnuVirOpClearChecked", L"放弃勾选结果(&V)", R::kRows, false},
    {L"mnuVirOpHR6", L"-", R::kNone, false},
    {L"mnuVirOpReportUnknown", L"上报未知(&U)", R::kRows, false},
    {L"mnuVirOpReportChecked", L"上报勾选(&B)", R::kRows, false},
    {L"mnuVirOpHR7", L"-", R::kNone, false},
    {L"mnuVirOpExport", L"导出列表(&P)", R::kAlways, false},
}};

// Arrow menu entries carry no enable rule of their own.
constexpr MenuEntrySpec Entry(std::wstring_view name, std::wstring_view caption) {
  return {name, caption, R::kNone, false};
}

}  // namespace

std::span<const ColumnSpec> ThreatColumns() { return kThreatColumns; }
std::span<const ColumnSpec> LogColumns() { return kLogColumns; }
std::span<const ColumnSpec> StatisticsColumns() { return kStatisticsColumns; }
std::span<const StatisticsRowSpec> StatisticsRows() { return kStatisticsRows; }
std::span<const int32_t> ThreatListIcons() { return kThreatListIcons; }
std::span<const int32_t> LogListIcons() { return kLogListIcons; }
std::span<const int32_t> StatisticsListIcons() { return kStatisticsIcons; }
std::span<const int32_t> ThreatToolbarIcons() { return kThreatToolbarIcons; }
std::span<const ToolbarButtonSpec> ThreatToolbarButtons() { return kThreatButtons; }
std::span<const int32_t> LogToolbarIcons() { return kLogToolbarIcons; }
std::span<const ToolbarButtonSpec> LogToolbarButtons() { return kLogButtons; }
std::span<const int32_t> StatisticsToolbarIcons() { return kStatisticsToolbarIcons; }
std::span<const ToolbarButtonSpec> StatisticsToolbarButtons() { return kStatisticsButtons; }

// On a screen that is not wide enough the caption is left out, unless the button is marked to keep
// it.
std::wstring_view ButtonCaption(const ToolbarButtonSpec& button, int32_t screen_width) {
  if (button.caption_on_any_screen || basDefender::LimitToWideScreen(1, screen_width) != 0)
    return button.caption;
  return {};
}

// Commands count from 1, so command 1 reads entry 0 and command 9, the separator, gets R::kNone.
// Numbers out of range get R::kNone as well instead of reading past the table.
EnableRule ThreatCommandRule(int32_t command) {
  if (command < 1 || command > kThreatCommandCount) return R::kNone;
  return kCommandRules[command - 1];
}

// An empty result means that the rule has no say and the caller should leave the entry as it is,
// which differs from false. With R::kRows, 0 rows give false and 1 row gives true.
std::optional<bool> EnabledBy(EnableRule rule, bool state, int32_t rows, bool database_loaded) {
  switch (rule) {
    case R::kDatabase:
      return database_loaded;
    case R::kState:
      return state;
    case R::kRows:
      return rows > 0;
    case R::kAlways:
    case R::kNone:
      break;
  }
  return std::nullopt;
}

std::span<const MenuEntrySpec> ThreatPopupEntries() { return kThreatPopup; }

// Gives the two entries of a button's drop-down: files or a folder for adding, checked or all for
// the others. A command without a menu gets an empty spec.
ArrowMenuSpec ThreatArrowMenu(int32_t command) {
  switch (command) {
    case kCmdAdd:
      return {L"mnuPopupAdd", L"添加", Entry(L"mnuPopupAddFiles", L"添加文件(&F)..."),
              Entry(L"mnuPopupAddFolder", L"添加文件夹(&D)...")};
    case kCmdClean:
      return {L"mnuPopupClean", L"清除", Entry(L"mnuPopupCleanCurrent", L"清除勾选(&C)"),
              Entry(L"mnuPopupCleanAll", L"清除所有(&A)")};
    case kCmdDelete:
      return {L"mnuPopupDelete", L"直接删除", Entry(L"mnuPopupDeleteCurrent", L"直接删除勾选(&C)"),
              Entry(L"mnuPopupDeleteAll", L"直接删除所有(&A)")};
    case kCmdQuarantine:
      return {L"mnuPopupQuarantine", L"隔离", Entry(L"mnuPopupQuarantineCurrent", L"隔离勾选(&C)"),
              Entry(L"mnuPopupQuarantineAll", L"隔离所有(&A)")};
    case kCmdIgnore:
      return {L"mnuPopupIgnore", L"忽略", Entry(L"mnuPopupIgnoreChecked", L"忽略勾选(&I)"),
              Entry(L"mnuPopupIgnoreAll", L"忽略所有(&A)")};
    case kCmdDiscard:
      return {L"mnuPopupClearList", L"放弃", Entry(L"mnuPopupClearListChecked", L"放弃勾选(&C)"),
              Entry(L"mnuPopupClearListAll", L"放弃所有(&A)")};
    case kCmdTrust:
      return {L"mnuPopupAddToExclude", L"信任",
              Entry(L"mnuPopupAddToExcludeChecked", L"信任勾选(&T)"),
              Entry(L"mnuPopupAddToExcludeAll", L"信任所有(&A)")};
    default:
      return {};
  }
}

// The scan method is part of the name, so each method remembers its own column widths. A list
// called Threats under method 2 gives Threats.2.
std::wstring RememberedWidthsName(std::wstring_view list_name, int32_t scan_method) {
  return std::wstring(list_name) + L"." + std::to_wstring(scan_method);
}

// Chooses the log kind for the line AddThreatToList writes about a threat's status. Statuses not
// named, such as 5, are logged as plain information.
int32_t GetStatusLogType(int32_t status) {
  switch (status) {
    case 0:
      return kLogThreatFound;
    case 1:
    case 2:  // a deleted threat is gone as a cleaned one is
      return kLogCleaned;
    case 3:
    case 6:
      return kLogQuarantinedThreat;
    case 4:
      return kLogIgnored;
    default:
      return kLogInformation;
  }
}

// The quarantined threat is mapped before the range check, which therefore cannot turn it into the
// information picture. Kinds outside the range get that picture, so the result is usable as an
// image number.
int32_t LogKindImage(int32_t kind) {
  if (kind == kLogQuarantinedThreat) return kLogQuarantined;
  if (kind < kLogInformation || kind > kLogCleaned) return kLogInformation;
  return kind;
}

// An empty list shows the plain heading; otherwise the row count replaces %1. The template has to
// contain %1, because replace throws when find does not locate it.
std::wstring FileColumnCaption(int32_t rows) {
  if (rows <= 0) return std::wstring(ThreatColumns()[kColFile].caption);
  std::wstring text(kFileColumnTemplate);
  text.replace(text.find(L"%1"), 2, std::to_wstring(rows));
  return text;
}

// Leaves 60 on the left, 420 above, 100 on the right and 80 below. A control of 1000 by 800 gives
// a page 840 wide and 300 high.
Rect PageRect(float control_width, float control_height) {
  return {60, 420, control_width - 160, control_height - 500};
}

// The list starts 30 below the toolbar and fills the rest of the page. With the toolbar at 0, 400
// high, and a page height of 3000, top is 430 and the list is 2570 high.
Rect ListRect(float page_width, float page_height, float toolbar_top, float toolbar_height) {
  const float top = toolbar_top + toolbar_height + 30;
  return {0, top, page_width, page_height - top};
}

}  // namespace scan_result
