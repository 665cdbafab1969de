/*
 * Turns quarantine records into the strings of the list page and the item dialog. RowTexts and
 * DescribeItem draw on the same lookups, DateText and the same test for a missing copy, so a
 * record reads alike in both places. ItemPosition tells the dialog which record to describe next.
 * Nothing is kept between calls apart from the constant column table, but the file test makes a
 * result depend on the disk at that moment.
 */
#include "windows/quarantine/quarantine_rows.h"

#include "detection/threat_names.h"
#include "foundation/ole_date.h"
#include "foundation/os.h"

namespace quarantine_page {

const std::vector<ColumnSpec>& Columns() {
  // The entries stand in the order of the Column enum, which RowTexts uses as its index, so a
  // column must be added or moved in both places.
  static const std::vector<ColumnSpec> table = {
      {L"原文件", 250},  {L"威胁", 200},     {L"扫描方式", 100}, {L"隔离文件", 250},
      {L"处理结果", 120}, {L"处理日期", 120}, {L"计算机", 80},    {L"用户", 80},
      {L"详细信息", 120}, {L"索引", 0},       {L"GUID", 0},       {L"状态", 0},
  };
  return table;
}

std::wstring DateText(double date) {
  // Zero stands for no date and is caught before the conversion; a date that ToLocalTime cannot
  // convert also gives an empty text.
  if (date == 0) return L"";
  const auto local = oledate::ToLocalTime(date);
  return local ? os::GeneralDateText(*local) : L"";
}

std::vector<std::wstring> RowTexts(const QuarantineRecord& record, int32_t position) {
  // One slot per column, so kColState, which gets no text here, stays an empty string.
  std::vector<std::wstring> texts(kColumnCount);
  texts[kColFile] = record.SourcePath;
  texts[kColThreat] = record.ThreatName;
  texts[kColScanMethod] = basCoreEngine::GetScanSourceName(record.ScanMethod);
  texts[kColQuarantineFile] = basQuarantines::QuarantineCopyPath(record);
  // Reads the path stored just above, so the quarantine file column must be filled first.
  texts[kColResult] = os::FileExists(texts[kColQuarantineFile])
                          ? record.ActionText
                          : std::wstring(basQuarantines::kCopyMissingText);
  texts[kColDate] = DateText(record.QuarantineTime);
  texts[kColComputer] = record.Computer;
  texts[kColUser] = record.User;
  texts[kColDetails] = record.DisplayPath;
  texts[kColIndex] = std::to_wstring(position);
  texts[kColId] = record.guid;
  return texts;
}

std::wstring Summary(const std::wstring& verb, const Outcome& outcome, const std::wstring& elapsed) {
  std::wstring text = L"共" + verb + L"威胁：" + std::to_wstring(outcome.done) + L"个，";
  if (outcome.skipped > 0) text += L"跳过：" + std::to_wstring(outcome.skipped) + L"个，";
  if (outcome.failed > 0) text += L"失败：" + std::to_wstring(outcome.failed) + L"个，";
  return text + L"\r\n耗时： " + elapsed + L"。";
}

// Relative requests are worked out first and clamped afterwards. With count 5, kItemNext from 4
// gives 5 and comes back as 4, kItemPrevious from 0 gives -1 and comes back as 0, and a plain
// position 7 becomes 4.
int32_t ItemPosition(int32_t request, int32_t current, int32_t count) {
  if (count < 1) return 0;
  int32_t p;
  switch (request) {
    case kItemFirst: p = 0; break;
    case kItemPrevious: p = current - 1; break;
    case kItemCurrent: p = current; break;
    case kItemLast: p = count - 1; break;
    case kItemNext: p = current + 1; break;
    default: p = request; break;
  }
  return p < 0 ? 0 : (p > count - 1 ? count - 1 : p);
}

ItemTexts DescribeItem(const QuarantineRecord& record) {
  ItemTexts t;
  // Set before Description, which tests this path to choose between the action text and the notice
  // of a missing copy.
  t.FileName = basQuarantines::QuarantineCopyPath(record);
  t.OriginalFile = record.SourcePath;
  t.ThreatName = record.ThreatName;
  t.ThreatType = basCoreEngine::GetThreatCategoryText(record.ThreatName, record.ThreatIndex);
  t.ScanMethod = basCoreEngine::GetScanSourceName(record.ScanMethod);
  t.QuarantineDate = DateText(record.QuarantineTime);
  t.FileSize = std::to_wstring(record.FileSize);
  t.FileType = basCoreEngine::GetFileKindName(record.FileType);
  t.Description = (os::FileExists(t.FileName) ? record.ActionText
                                              : std::wstring(basQuarantines::kCopyMissingText)) +
                  L"\r\n" + record.DisplayPath;
  return t;
}

bool ItemReportable(const QuarantineRecord& record) {
  return record.ThreatIndex == -1 || record.ThreatIndex == -2;
}

std::wstring ItemCountText(int32_t count) { return L"共" + std::to_wstring(count) + L"个"; }

}  // namespace quarantine_page
