// The scan report as data: the plain-text log of a scan (built in one buffer,
// lines ending in CR LF), the suggestion after a scan, and which of the
// report's buttons show. Portable; frmScanReport shows what this builds.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "windows/scan_result/scan_statistics.h"

namespace scan_report {

// One threat row as the report lists it.
struct ReportRow {
  std::wstring object;  // the display path (column 7)
  std::wstring threat;  // column 1
  std::wstring status;  // column 3
};

struct ReportTextInputs {
  std::wstring version;         // the program's version text
  std::wstring db_version;      // highest version of the update database group
  std::wstring db_date;         // its latest date
  std::wstring start_time;
  std::wstring heuristic_name;  // name of the system-scan heuristic level
  bool archives = false;        // the archive size limit is above 0
  bool memory = false, registry = false, system = false;  // what the targets name
  std::wstring targets;         // "|" between targets
  std::vector<ReportRow> rows;
  std::wstring elapsed;         // elapsed time as text
  scan_result::cScanStatistics total;  // row 0
  int32_t remaining = 0;
  std::wstring support_address;
};

// Rows between two yields to the message loop while the text is built.
constexpr int32_t kRowsPerYield = 200;

// The report text; yield runs after every kRowsPerYield rows.
std::wstring BuildReportText(const ReportTextInputs& in, const std::function<void()>& yield = {});

// The suggestion after a scan. rows: (threat type code, pending-restart mark)
// of the threat rows in order; more than 10 worm or virus rows (types 200 to
// 206) not waiting for a restart suggest a scan in safe mode, unless the
// system runs in safe mode already.
struct SuggestionRow {
  int32_t type;
  bool pending;
};
std::wstring ScanSuggestion(int32_t remaining, const std::vector<SuggestionRow>& rows,
                            bool safe_mode);
constexpr wchar_t kNoThreats[] = L"(没有发现威胁)";
constexpr wchar_t kCleanNow[] = L"发现威胁，请马上清理！";
constexpr wchar_t kSafeModeAdvice[] =
    L"似乎您的系统存在大量的活动病毒/蠕虫，我们建议您到Windows安全模式下再次扫描。";

// The buttons of the report for its state.
struct ReportButtons {
  bool attention = false;         // the remaining count shows red
  std::wstring do_action_caption;
  bool do_action_visible = false;
  bool report_unknown_visible = false;
};
ReportButtons ReportButtonState(bool pending_reboot, int32_t remaining, int32_t unknown);
constexpr wchar_t kRestartCaption[] = L"重启清除(&R)！";
constexpr wchar_t kHandleCheckedCaption[] = L"处理勾选(&D)！";

}  // namespace scan_report
