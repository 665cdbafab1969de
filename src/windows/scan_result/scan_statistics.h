// The scan-result control's counters: one cScanStatistics per scanned-content
// row (ScanContentCode 0 "全部" to 8), the statistics type of a file kind, and
// how a change by type or by a defend action moves them. Portable; the control
// shows each changed counter in its statistics list.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace scan_result {

// Counters of one statistics row; all start at 0.
struct cScanStatistics {
  int32_t lngTotalFiles = 0;
  int32_t lngTotalPEFileCount = 0;
  int32_t lngTotalMailFileCount = 0;
  int32_t lngTotalArchiveFileCount = 0;
  int32_t lngTotalMediaFileCount = 0;
  int32_t lngTotalPicutureFileCount = 0;
  int32_t lngTotalDataFileCount = 0;
  int32_t lngThreats = 0;
  int32_t lngUnhandled = 0;
  int32_t lngCleaned = 0;
  int32_t lngQuarantined = 0;
  int32_t lngTotalActualFileCount = 0;
};

// ScanStatisticsTypeCode: which counter; shown in statistics column code + 1.
enum ScanStatisticsTypeCode : int32_t {
  kStatTotal = 0,
  kStatThreats = 1,
  kStatUnhandled = 2,
  kStatCleaned = 3,
  kStatQuarantined = 4,
  kStatArchive = 5,
  kStatExecutable = 6,
  kStatMail = 7,
  kStatMedia = 8,
  kStatPicture = 9,
  kStatData = 10,
  kStatActual = 11,
};
constexpr int32_t kScanContentRows = 9;

// The statistics type of a FileTypeCode (5 archive ... 10 data).
int32_t StatisticsTypeOfFile(int32_t file_type);

// The counter a type names (nullptr for a code outside 0 to 11).
int32_t* StatisticsCounter(cScanStatistics& s, int32_t type);

// Changes the counter of the type: codes 0 to 4 by +1 or -1 (add), 5 to 11
// always +1. Answers the value to show; "0" for a code without counter.
int32_t ChangeStatistics(cScanStatistics& s, int32_t type, bool add);

// One step of booking a handled threat (UpdateStatistics): the counters a
// defend action changes, in order, with their direction. Clean (1) and delete
// (2) raise "已删除", quarantine (3) "已隔离"; every action lowers "未清除".
struct StatisticsStep {
  int32_t type;
  bool add;
};
struct StatisticsBooking {
  std::optional<StatisticsStep> raised;
  StatisticsStep lowered{kStatUnhandled, false};
};
StatisticsBooking BookDefendAction(int32_t action);

// A defend action's row icon (ThreatRowIconCode: 3 cleaned, 1 deleted,
// 2 quarantined, 4 ignored) and its word in the summary ("清理", "直接删除",
// "隔离", "忽略"); -1 and empty for another code.
int32_t DefendRowIcon(int32_t action);
std::wstring DefendSummaryWord(int32_t action);
// The history entry's title of a run of actions: what was done ("隔离威胁");
// "处理威胁" for another code.
std::wstring DefendHistoryTitle(int32_t action);
constexpr int32_t kRowIconTrusted = 5;
// The icon of a row whose threat has this ThreatStatusCode: 0 found, 1
// cleaned (3), 2 deleted (1), 3 and 6 quarantined (2), 4 ignored (4, or 5
// when its file is trusted), 5 restored (4: left as it is); 0 for others.
int32_t StatusRowIcon(int32_t status, bool trusted);
// The defend action to book when a row's threat went from one status to
// another outside the row's own commands: an unhandled threat (0) cleaned
// (1), deleted (2), quarantined (3, 6) or ignored (4); 0 for nothing to book.
int32_t ActionOfStatusChange(int32_t from, int32_t to);
// The words a row or a detail window shows for what was done to a threat
// now at this ThreatStatusCode: the action's own result text, in which the
// removal's word, which a clean and a delete share, reads "已删除" for a
// deleted threat (2).
std::wstring ResultWords(int32_t status, const std::wstring& result);
// The summary after a run of actions: "共隔离威胁：3 个，耗时： <elapsed>。"
// (the rows whose action succeeded), "另有 1 个失败。" when some failed, and
// the restart sentence when items wait for a restart.
std::wstring DefendSummary(int32_t action, int32_t succeeded, const std::wstring& elapsed,
                           int32_t pending, int32_t failed = 0);

// The nine rows of one run.
using ScanStatisticsRows = std::array<cScanStatistics, kScanContentRows>;

// The tray text after a scan: "扫描完成，没有发现新威胁" or
// "扫描完成，发现威胁 n 个".
std::wstring ScanResultBalloon(int32_t rows);

// The log line of a threat left out by the settings' threat-type mask.
std::wstring IgnoredByRuleLine(const std::wstring& name, const std::wstring& file);
// The detail-log line of AddThreat.
std::wstring ThreatAddDetailLine(const std::wstring& name, int32_t type, int32_t basic,
                                 int32_t mask, int32_t unified);

// A number read from a list cell as the counts read it: its leading decimal
// number, 0 for an empty or non-numeric text.
int32_t CellNumber(const std::wstring& text);

}  // namespace scan_result
