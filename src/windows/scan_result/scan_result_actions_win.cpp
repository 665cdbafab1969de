// Rows leaving the scan-result control unhandled (discard), emptying its
// event log, and handing files of rows to the threat-report page. The defend
// and trust actions are still stand-ins that record what was asked
// ("DefendThreats Clean checked").
#include <windows.h>

#include "actions/threat_collection.h"
#include "foundation/error_log.h"
#include "startup/command_line.h"
#include "windows/main_window_services.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_result.h"

using namespace scan_result;

void ucScanResult::DefendThreats(const std::wstring& action, bool all) {
  Record(L"DefendThreats " + action + (all ? L" all" : L" checked"));
}
void ucScanResult::TrustThreats(bool all) {
  Record(std::wstring(L"TrustThreats") + (all ? L" all" : L" checked"));
}

std::wstring ucScanResult::FormatFileColumn(int32_t rows) const {
  std::wstring text = file_caption_.empty() ? std::wstring(kFileColumnTemplate) : file_caption_;
  const size_t at = text.find(L"%1");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(rows));
  return text;
}

void ucScanResult::RemoveThreats(bool blnAll) {
  auto& all = basCoreEngine::FoundThreats();
  if (ThreatScanMethod() == kPendingList && blnAll) {
    all.Clear();
    return;
  }
  int32_t removed = 0;
  try {
    for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) {
      if (!blnAll && !lvScanResults.ItemChecked(row)) continue;
      // The row's own item; rows of the pending view hold items stored under
      // their own scan method, which a key of this view's method never finds.
      bool listed = false;
      ThreatItemRef item = RowItem(row, &listed);
      bool gone = false;
      if (item && listed) {
        for (int32_t p = all.Count(); p >= 1 && !gone; --p)
          if (all.Item(p) == item) {
            all.RemoveAt(p);
            gone = true;
          }
      } else if (!item) {
        const std::wstring file = lvScanResults.SubItemText(row, kColFolder) + L"\\" +
                                  lvScanResults.SubItemText(row, kColFile);
        gone = all.Remove(basCoreEngine::GetThreatKey(ThreatScanMethod(), file));
      }
      if (!gone) errors::Raise(errors::kSubscript, L"the row's threat is not in the collection");
      ++removed;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"Threats.Remove");
    return;
  }
  if (removed > 0)
    for (int32_t p = 1; p <= all.Count(); ++p) all.Item(p)->CollectionIndex = p;
}

void ucScanResult::ClearListEx(bool blnAll) {
  if (blnAll) {
    lvScanResults.Clear();
    row_items_.clear();
    lvScanResults.SetColumnText(kColFile, std::wstring(ThreatColumns()[kColFile].caption));
    return;
  }
  for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) {
    if (!lvScanResults.ItemChecked(row)) continue;
    ForgetRowItem(row);
    lvScanResults.ItemRemove(row);
  }
  lvScanResults.SetColumnText(kColFile, FormatFileColumn(lvScanResults.Count()));
}

void ucScanResult::ClearLog() { lvLogs.Clear(); }

void ucScanResult::ReportThreats(bool blnChecked) {
  try {
    for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
      const bool chosen = blnChecked ? lvScanResults.ItemChecked(row)
                                     : CellNumber(lvScanResults.SubItemText(row, 8)) < 0;
      if (!chosen) continue;
      report_threat::AddFile(lvScanResults.SubItemText(row, kColFolder) + L"\\" +
                                 lvScanResults.SubItemText(row, kColFile),
                             false);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"Threats.Report");
    return;
  }
  MainWindow().ShowReportThreat();
}

void ucScanResult::DiscardThreats(bool blnAll) {
  RemoveThreats(blnAll);
  ClearListEx(blnAll);
  SetListState(false);
  ActionPerformed.Raise();
}

void ucScanResult::ConfirmDiscardThreats(bool blnAll) {
  const std::wstring question = blnAll ? L"您真的要放弃所有扫描结果吗？"
                                       : L"您真的要放弃列表中勾选的项目而不进行清除吗？";
  const int answer = MessageBoxW(HostWindow(), question.c_str(), basDefender::GetAppTitle().c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer == IDYES) DiscardThreats(blnAll);
}
