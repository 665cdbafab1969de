/*
 * Counts scanned objects and writes the counters, threat rows and log lines straight into the
 * lists of a scan-result control. Row 0 holds the totals and the other rows belong to one scan
 * content each, so a finding with a nonzero content is counted twice, once in each row. AddThreat
 * counts by file kind but leaves counter 0 alone; that one moves only through AddAllStatistics.
 */
#include <windows.h>

#include <ctime>

#include "actions/threat_collection.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "startup/general_settings.h"
#include "windows/scan_result/scan_result.h"
#include "windows/shield_results/scan_result_intake.h"

namespace {

// Local time with zero-padded fields: 19 characters for a four-digit year, well inside the buffer.
std::wstring Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t text[32];
  swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

// Maps a statistics type, 0 to 11, to its field; any other type gives null, which callers must
// test.
int32_t* Counter(cScanStatistics& s, int32_t type) {
  switch (type) {
    case 0: return &s.lngTotalFiles;
    case 1: return &s.lngThreats;
    case 2: return &s.lngUnhandled;
    case 3: return &s.lngCleaned;
    case 4: return &s.lngQuarantined;
    case 5: return &s.lngTotalArchiveFileCount;
    case 6: return &s.lngTotalPEFileCount;
    case 7: return &s.lngTotalMailFileCount;
    case 8: return &s.lngTotalMediaFileCount;
    case 9: return &s.lngTotalPicutureFileCount;
    case 10: return &s.lngTotalDataFileCount;
    case 11: return &s.lngTotalActualFileCount;
    default: return nullptr;
  }
}

}  // namespace

// Kinds not listed fall through to data: 12 gives 5 (archive), while 13 gives 10.
int32_t StatisticsTypeOfFile(int32_t t) {
  if (t == 2 || t == 4) return 6;
  if ((t >= 6 && t <= 12) || t == 14 || t == 19 || t == 21 || t == 25) return 5;
  if (t == 20 || t == 23 || t == 24) return 7;
  if (t == 18 || (t >= 31 && t <= 33) || t == 35) return 8;
  if (t == 17 || (t >= 26 && t <= 29)) return 9;
  return 10;
}

// Does not check the row, so callers must pass 0 to 8. Type 0 goes to column 1, leaving column 0
// untouched.
void ScanResultIntake::Show(int32_t row, int32_t type) {
  int32_t* counter = Counter(rows_[static_cast<size_t>(row)], type);
  control_.lvStatistics.SetSubItemText(row, type + 1, std::to_wstring(counter ? *counter : 0));
}

void ScanResultIntake::Count(int32_t row, int32_t type) {
  // Rows 0 to 8 exist; a content of 9 is logged as an error and changes neither counter nor cell.
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) {
    basCoreEngine::WriteErrorLog(L"(AddAllStatistics)", true);
    return;
  }
  if (int32_t* counter = Counter(rows_[static_cast<size_t>(row)], type)) ++*counter;
  Show(row, type);
}

void ScanResultIntake::InitScan() {
  rows_ = {};
  // Redraws all 12 types in each row, since resetting the counters alone would leave the old
  // numbers on screen.
  for (int32_t row = 0; row < static_cast<int32_t>(rows_.size()); ++row)
    for (int32_t type = 0; type <= 11; ++type) Show(row, type);
}

void ScanResultIntake::AddAllStatistics(int32_t udeScanContent) {
  Count(0, 0);
  if (udeScanContent != 0) Count(udeScanContent, 0);
}

void ScanResultIntake::AddLog(const std::wstring& strLog, int32_t udeLogType) {
  const int32_t most = basDefender::Settings().SystemScanLogMax;
  // A limit below 1 turns the event list off.
  if (most < 1) return;
  controls::ucListView& list = control_.lvLogs;
  if (list.Count() > most) list.ItemRemove(1);
  // Read after the removal, so the new line lands at the end of the list.
  const int32_t row = list.Count();
  list.ItemAdd(row, Now(), 0, static_cast<int16_t>(scan_result::LogKindImage(udeLogType)));
  list.SetSubItemText(row, 1, strLog);
}

void ScanResultIntake::AddThreat(const std::wstring& strFile, bool blnIsThreat,
                                 const std::wstring& strFullPathInfo, int32_t lngIndex,
                                 int32_t lngStreamIndex, int32_t lngStreamType,
                                 const std::wstring& strThreatName, int32_t udeFileType,
                                 int32_t udeScanContent, int32_t udeThreatScanMethod,
                                 int32_t lngIdentifiedIndex) {
  (void)lngStreamIndex, (void)lngStreamType;
  const int32_t kind = StatisticsTypeOfFile(udeFileType);
  Count(0, kind);
  if (udeScanContent != 0) Count(udeScanContent, kind);
  Count(0, 11);
  if (udeScanContent != 0) Count(udeScanContent, 11);
  // A clean object ends here: it has been counted by kind and in type 11, but gets no row and no
  // log line.
  if (!blnIsThreat) return;
  Count(0, 1);
  Count(0, 2);
  if (udeScanContent != 0) {
    Count(udeScanContent, 1);
    Count(udeScanContent, 2);
  }
  // Stays empty without an identified index; the status then counts as 0.
  ThreatItemRef item;
  if (lngIdentifiedIndex != -1) item = basCoreEngine::FoundThreats().Item(lngIdentifiedIndex);
  const int32_t status = item ? item->ThreatStatus : 0;
  // For C:\dir\a.exe the cut is 6, giving the name a.exe and the folder C:\dir. Without a
  // backslash the whole text is the name and the folder is empty.
  const size_t cut = strFile.find_last_of(L'\\');
  const std::wstring name = cut == std::wstring::npos ? strFile : strFile.substr(cut + 1);
  const std::wstring folder = cut == std::wstring::npos ? L"" : strFile.substr(0, cut);
  controls::ucListView& list = control_.lvScanResults;
  const int32_t row = list.Count();
  list.ItemAdd(row, name, 0, 0);
  // The order is the column order: cells[0] goes to column 1 and cells[13] to column 14, so adding
  // or moving an entry means changing the loop below too. An item's own result text wins over the
  // status name when it is not empty.
  const std::wstring cells[] = {
      strThreatName,
      basCoreEngine::GetThreatCategoryText(strThreatName, lngIndex),
      item && !item->ActionResult.empty() ? item->ActionResult : basCoreEngine::GetThreatStatusName(status),
      basCoreEngine::GetScanSourceName(udeThreatScanMethod),
      Now(),
      folder,
      strFullPathInfo,
      std::to_wstring(lngIndex),
      std::to_wstring(status),
      L"",
      std::to_wstring(udeFileType),
      std::to_wstring(item ? lngIdentifiedIndex : basCoreEngine::FoundThreats().Count()),
      L"",
      std::to_wstring(udeScanContent)};
  for (int32_t c = 1; c <= 14; ++c) list.SetSubItemText(row, c, cells[c - 1]);
  // Ties the row to its collection item; a threat without one has only its texts.
  if (item) control_.SetRowItem(row, item);
  // Only threats with status 0 start out checked.
  list.SetItemChecked(row, status == 0);
  // Set after the row is added, so the caption's count includes it.
  list.SetColumnText(0, scan_result::FileColumnCaption(list.Count()));
  AddLog(L"威胁处理：" + basCoreEngine::GetThreatStatusName(status) + L"，文件：" + strFullPathInfo,
         scan_result::GetStatusLogType(status));
}
