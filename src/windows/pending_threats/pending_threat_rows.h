// The unhandled threats kept across runs: the program-wide threat collection
// saved into the pending-threat list, read back into the collection at
// start-up, and shown as threat rows of a result view.
//
//   pending_threats::LoadScanResults(rows, true, false);  // file -> collection
//   pending_threats::LoadScanResults(rows, false, true);  // records -> rows
//   pending_threats::SaveScanResults();                  // collection -> file
//
// The rows go through IThreatRows, which the result control's adaptor
// implements with its own row routine; the logic here stays portable.
#pragma once
#include <cstdint>
#include <string>

namespace pending_threats {

// The arguments of one threat row, as the result control's row routine takes them.
struct ThreatRow {
  std::wstring File, Text, FullFileInfo, ThreatName;
  int32_t Index = 0;  // threat index: -1 heuristic, -2 user list
  int32_t StreamIndex = 0, StreamType = 0;
  int32_t FileType = 0, ScanContent = 0, ThreatScanMethod = 0;
  int32_t IdentifiedIndex = -1;  // collection position of an existing item; -1 a new finding
  bool CheckDuplicate = true;
  bool Reload = false;  // the item comes back from the pending list
};

class IThreatRows {
 public:
  virtual ~IThreatRows() = default;
  virtual void AddLog(const std::wstring& line, int32_t kind) = 0;
  virtual void SetListVisible(bool visible) = 0;
  virtual void ClearRows() = 0;
  virtual int32_t RowCount() const = 0;
  // Check marks changed by code do not spread to the selected rows.
  virtual void SetBulkCheck(bool on) = 0;
  virtual void AddRow(const ThreatRow& row) = 0;
  // Lets waiting window messages run.
  virtual void LetMessagesRun() = 0;
};

inline constexpr int32_t kYieldEveryRows = 300;
inline constexpr wchar_t kLoadingLine[] = L"加载上次扫描结果中未处理的威胁";
inline constexpr wchar_t kNoneLine[] = L"没有发现未处理的威胁";
inline constexpr wchar_t kCountSuffix[] = L" 个未处理的威胁";

// Rebuilds the pending-threat list from the unhandled items of the collection
// (any scan method) and saves it; false when the file could not be written.
bool SaveScanResults();

// blnLoadList false: reads the file into the collection (emptied first with
// blnClear). True: the records read last become rows (the list emptied first
// with blnClear); a record whose item is in the collection shows that item.
void LoadScanResults(IThreatRows& rows, bool blnClear, bool blnLoadList);
// The first half alone, needing no rows: the file into the collection.
void ReadPendingThreats(bool blnClear);

// Empties the rows and shows every item of the collection still unhandled
// (or waiting for a restart) as a row of its own.
void LoadScanResultsEx(IThreatRows& rows);

}  // namespace pending_threats
