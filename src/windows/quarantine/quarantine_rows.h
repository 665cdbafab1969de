// What the quarantine page and its item dialog show of the quarantine table
// and say after a command, apart from their windows: the texts of a record's
// row and of the dialog's fields, the position a dialog request reaches, and
// the summary of a restore, clean or delete. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "actions/quarantines.h"

namespace quarantine_page {

// Columns of the list; the last three are hidden.
enum Column : int32_t {
  kColFile = 0,
  kColThreat,
  kColScanMethod,
  kColQuarantineFile,
  kColResult,
  kColDate,
  kColComputer,
  kColUser,
  kColDetails,
  kColIndex,
  kColId,
  kColState,
  kColumnCount
};

struct ColumnSpec {
  const wchar_t* title;
  int16_t width;  // pixels at 96 DPI; 0 hidden
};
const std::vector<ColumnSpec>& Columns();

// The texts of the row of the record at a table position, column by column.
// The quarantine file is the record's copy in the quarantine folder as it is
// now; when that copy is missing the result column says so
// (basQuarantines::kCopyMissingText) instead of the record's action text.
std::vector<std::wstring> RowTexts(const QuarantineRecord& record, int32_t position);

// A table date (day count) as the program's date-and-time text; empty for none.
std::wstring DateText(double date);

// The outcome of one command over the rows: rows that the action carried
// out, rows passed over at the replace question, rows whose action failed.
struct Outcome {
  int32_t done = 0;
  int32_t skipped = 0;
  int32_t failed = 0;
  int32_t Taken() const { return done + skipped + failed; }
};

// "共还原威胁：2个，跳过：1个，失败：1个，" + line break + "耗时： 0.5秒。":
// the count is of the rows done; skipped and failed rows are named only
// when there are some.
std::wstring Summary(const std::wstring& verb, const Outcome& outcome, const std::wstring& elapsed);

// Position requests of the item dialog; other values are table positions.
inline constexpr int32_t kItemFirst = 0, kItemPrevious = -1, kItemCurrent = -2, kItemLast = -3,
                         kItemNext = -4;

// The table position a request reaches from the current one, clamped to
// 0 .. count - 1 (0 for an empty table).
int32_t ItemPosition(int32_t request, int32_t current, int32_t count);

// The texts of the item dialog's fields for one record (a missing copy said
// as in the row).
struct ItemTexts {
  std::wstring FileName, OriginalFile, ThreatName, ThreatType, ScanMethod, QuarantineDate,
      FileSize, FileType, Description;
};
ItemTexts DescribeItem(const QuarantineRecord& record);

// Whether the record may go to the threat report: found by the heuristic or
// not recognised (-1), or by the user threat list (-2); a database threat
// is known already.
bool ItemReportable(const QuarantineRecord& record);

// "共" + count + "个".
std::wstring ItemCountText(int32_t count);

}  // namespace quarantine_page
