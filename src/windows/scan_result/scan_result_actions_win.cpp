// Acting on the rows of the scan-result control: the defend actions (clean,
// delete, quarantine, ignore) row by row on each row's own item, trust,
// discarding rows unhandled, emptying the event log, and handing files of
// rows to the threat-report page.
#include <windows.h>

#include "actions/exclusions.h"
#include "actions/pending_reboot.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/prec_timer.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/shield_control.h"
#include "windows/main/main_window_services.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_result.h"
#include "windows/view_refresh.h"

using namespace scan_result;

int ucScanResult::Ask(const std::wstring& text, UINT style) {
  return MessageBoxW(HostWindow(), text.c_str(), basDefender::GetAppTitle().c_str(), style);
}

void ucScanResult::SetRowIcon(int32_t row, int32_t icon) {
  if (icon >= 0) lvScanResults.SetItemIcon(row, static_cast<int16_t>(icon));
}

int32_t ucScanResult::PerformDefendAction(int32_t udeAction, bool blnAll, bool blnAlert) {
  if (blnAlert && Ask(confirmation_.empty() ? std::wstring(kActionConfirmation) : confirmation_,
                      MB_YESNO | MB_ICONINFORMATION) != IDYES)
    return 0;
  const std::wstring name = basCoreEngine::GetDefendActionName(udeAction);
  // Rows acted on, and of those the ones whose action succeeded (or completes
  // at the next start): only these count as quarantined, cleaned ... in the
  // statistics, the summary, the report and the history.
  int32_t processed = 0, succeeded = 0, pending = 0;
  // Without repair data the clean says once that it quarantines instead.
  bool quarantined_instead = false;
  cPrecTimer stopwatch;
  try {
    {
      BusyCursor busy;
      stopwatch.ResetTimer();
      // One service listing serves every row of the run, and so does the
      // snapshot of the system's open file handles once a held file needs it.
      basCoreEngine::ActionBatch batch;
      const ScanSettingsRecord settings = MethodSettings();
      const uintptr_t owner = reinterpret_cast<uintptr_t>(HostWindow());
      for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) {
        if (!blnAll && !lvScanResults.ItemChecked(row)) continue;
        bool listed = false;
        ThreatItemRef item = RowItem(row, &listed);
        if (!item) errors::Raise(errors::kSubscript, L"the row has no threat item");
        if (udeAction == basCoreEngine::kActionClean && !quarantined_instead &&
            basCoreEngine::CleanQuarantinesForLackOfRepairData(*item)) {
          quarantined_instead = true;
          AddLog(basCoreEngine::kNoRepairDataNote, kLogInformation);
        }
        const std::wstring doing = L"正在" + name + L"：" + item->File;
        AddLog(doing, kLogInformation);
        Progress.Raise(doing);
        std::wstring result;
        bool done = false, success = false;
        const int32_t status = basCoreEngine::DefendThreatActionEx(*item, udeAction, result,
                                                                   settings, done, success, owner);
        item->ThreatStatus = status;
        const std::wstring words = ResultWords(status, result);
        lvScanResults.SetSubItemText(row, kColStatus, words);
        lvScanResults.SetSubItemText(row, kColStatusCode, std::to_wstring(status));
        if (status == 3 || status == 6) lvScanResults.SetSubItemText(row, 10, item->guid);
        lvScanResults.SetSubItemText(row, 13, item->Pending ? L"1" : L"0");
        const bool counted = done && (success || item->Pending);
        // Of those counted, the ones the restart completes.
        if (counted && item->Pending) ++pending;
        const std::wstring outcome = words + L"：" + item->File;
        AddLog(outcome, GetStatusLogType(status));
        Progress.Raise(outcome);
        if (counted) {
          SetRowIcon(row, DefendRowIcon(udeAction));
          UpdateStatistics(udeAction, item->ScanContent, true);
        }
        cpu_platform::PumpMessages();
        ++processed;
        if (counted) ++succeeded;
      }
    }
    if (processed > 0) {
      // A quarantine adds its record, a clean or a delete its backup's.
      if (udeAction == basCoreEngine::kActionQuarantine || quarantined_instead ||
          udeAction == basCoreEngine::kActionClean || udeAction == basCoreEngine::kActionDelete) {
        view_refresh::QuarantineChanged();
      }
      // The other windows' rows of the same threats, and every count.
      view_refresh::ThreatStatusesChanged(udeAction);
      RecordActions(udeAction, succeeded);
      basCoreEngine::RecycleProcessMemory();
      stopwatch.StopTimer();
      const std::wstring summary =
          DefendSummary(udeAction, succeeded, stopwatch.ToString(), pending, processed - succeeded);
      if (pending > 0 && basDefender::Settings().UseKorvantaService)
        basDefender::UpdateSvchostServiceList(false);
      // The report is the scan's: its own start and duration; the summary
      // tells how long the actions took.
      if (blnAlert)
        OpenReport(succeeded, GetRemainThreatCount(false), GetUnknownRemainThreatCount(), pending,
                   summary, StartTimeText(), elapsed_ms_);
      const std::wstring finished = L"完成" + name + L"勾选的威胁。";
      AddLog(finished, kLogInformation);
      Progress.Raise(finished);
    } else if (blnAlert && !blnAll) {
      Ask(L"请勾选要处理的威胁", MB_OK | MB_ICONINFORMATION);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(PerformDefendAction)", true);
  }
  return processed;
}

void ucScanResult::Trust(bool blnAll) {
  BusyCursor busy;
  PerformDefendAction(basCoreEngine::kActionIgnore, blnAll, false);
  int32_t added = 0;
  for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
    if (!blnAll && !lvScanResults.ItemChecked(row)) continue;
    const std::wstring file = lvScanResults.SubItemText(row, kColFolder) + L"\\" +
                              lvScanResults.SubItemText(row, kColFile);
    if (!basExcludeFiles::AddUserExclude(file, -1)) continue;
    SetRowIcon(row, kRowIconTrusted);
    ++added;
  }
  if (added > 0) {
    view_refresh::TrustedFilesChanged();
    // The other windows' rows of these threats show them trusted.
    view_refresh::ThreatStatusesChanged();
  } else
    Ask(L"请勾选要添加到信任区域的文件", MB_OK | MB_ICONINFORMATION);
}

void ucScanResult::RecordActions(int32_t udeDefendAction, int32_t succeeded) {
  ActionPerformed.Raise();
  // A view that ran no scan of its own (the unhandled threats, real-time
  // protection's results, rows added by hand) records its actions as
  // actions outside a scan, which the protection page counts as no scan:
  // the scans whose threats they were write their own entries again.
  const int32_t type = history_.StartTime.empty() ? kActionsOutsideAScan : 1;
  AddScanFinishHistory(DefendHistoryTitle(udeDefendAction), type, false, source_type_, lvScanResults.Count(), succeeded);
  // The history's new entry: its page and the protection page's threat row.
  view_refresh::HistoryChanged();
}

void ucScanResult::RecordScanAgain() {
  if (history_.StartTime.empty()) return;
  // Its removed threats: cleaned, deleted or quarantined.
  int32_t removed = 0;
  for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
    const int32_t action =
        ActionOfStatusChange(0, CellNumber(lvScanResults.SubItemText(row, kColStatusCode)));
    if (action != 0 && action != basCoreEngine::kActionIgnore) ++removed;
  }
  AddScanFinishHistory(L"扫描结束", 1, false, source_type_, lvScanResults.Count(), removed);
  view_refresh::HistoryChanged();
}

void ucScanResult::ThreatsActedOn(int32_t udeDefendAction, int32_t lngHandled) {
  // This view's rows first: its own record below covers them.
  RefreshRows(udeDefendAction);
  view_refresh::ThreatStatusesChanged(udeDefendAction);
  RecordActions(udeDefendAction, lngHandled);
}

std::wstring ucScanResult::FormatFileColumn(int32_t rows) const {
  std::wstring text = file_caption_.empty() ? std::wstring(kFileColumnTemplate) : file_caption_;
  const size_t at = text.find(L"%1");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(rows));
  return text;
}

void ucScanResult::RemoveThreats(bool blnAll) {
  auto& all = basCoreEngine::FoundThreats();
  // Only this view's rows' threats go, in the pending view too: the
  // collection also holds threats it does not show (found since it was
  // filled, or handled before), which must stay for the next start.
  std::vector<ThreatItemRef> removed;
  for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) {
    if (!blnAll && !lvScanResults.ItemChecked(row)) continue;
    // Each row on its own: one that cannot be read leaves the others going,
    // since the caller empties the list whatever happened here.
    try {
      // The row's own item; rows of the pending view hold items stored under
      // their own scan method, which a key of this view's method never finds.
      bool listed = false;
      ThreatItemRef item = RowItem(row, &listed);
      if (item && listed) {
        for (int32_t p = all.Count(); p >= 1; --p)
          if (all.Item(p) == item) {
            all.RemoveAt(p);
            removed.push_back(item);
            break;
          }
      } else if (!item) {
        const std::wstring file = lvScanResults.SubItemText(row, kColFolder) + L"\\" +
                                  lvScanResults.SubItemText(row, kColFile);
        const std::wstring key = basCoreEngine::GetThreatKey(ThreatScanMethod(), file);
        if (ThreatItemRef keyed = all.Find(key)) removed.push_back(keyed);
        all.Remove(key);
      }
    } catch (...) {
      basCoreEngine::LogCaught(L"Threats.Remove");
    }
  }
  if (removed.empty()) return;
  for (int32_t p = 1; p <= all.Count(); ++p) all.Item(p)->CollectionIndex = p;
  // The other lists' rows of these threats go with them, and every count
  // follows.
  ThreatsRemoved(removed, this);
  view_refresh::PendingThreatsChanged();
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

void ucScanResult::ClearLog() {
  held_logs_.clear();
  ApplyHeldUpdates();
  lvLogs.Clear();
}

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
  // A threat given up is no longer deleted at the next start.
  for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
    if (!blnAll && !lvScanResults.ItemChecked(row)) continue;
    const ThreatItemRef item = RowItem(row);
    if (item && item->Pending) basPendingRebootFiles::ForgetPendingRebootFile(item->File);
  }
  RemoveThreats(blnAll);
  ClearListEx(blnAll);
  SetListState(false);
  ActionPerformed.Raise();
}

void ucScanResult::ConfirmDiscardThreats(bool blnAll) {
  const std::wstring question = blnAll ? L"您真的要放弃所有扫描结果吗？"
                                       : L"您真的要放弃列表中勾选的项目而不进行清除吗？";
  const int answer = Ask(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer == IDYES) DiscardThreats(blnAll);
}
