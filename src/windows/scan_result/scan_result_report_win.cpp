// The scan report the control opens after a scan: the suggestion from the
// rows left, and the report text from the rows, the run's statistics and the
// system-scan settings, shown by the report window.
#include <windows.h>

#include <cstdio>

#include "detection/threat_db_cache.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/helper2_system.h"
#include "foundation/prec_timer.h"
#include "foundation/version_info.h"
#include "startup/entry_services.h"
#include "startup/scan_settings_store.h"
#include "windows/scan_result/scan_report_text.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/targets/scan_targets.h"

using namespace scan_result;

// Formats the clock time InitScan stored, so 9, 5 and 3 give 09:05:03. The buffer of 16 has room
// for these eight characters and the terminator.
std::wstring ucScanResult::StartTimeText() const {
  wchar_t text[16];
  std::swprintf(text, 16, L"%02d:%02d:%02d", start_hour_, start_minute_, start_second_);
  return text;
}

// Collects the report's inputs and leaves the wording to BuildReportText. Start time, duration and
// the remaining count come from the caller, while rows and totals are read from the control as it
// stands now.
std::wstring ucScanResult::ReportText(const std::wstring& start_time, int32_t elapsed_ms,
                                      int32_t remaining) const {
  scan_report::ReportTextInputs in;
  in.version = basHelper::GetVersionText();
  const ThreatDBGroupRecord group = basCoreEngine::GetThreatDBGroup(1);
  in.db_version = group.MaxVersion;
  in.db_date = group.MaxDate;
  in.start_time = start_time;
  const ScanSettingsRecord& settings = basDefender::SystemScanSettings();
  in.heuristic_name = basCoreEngine::GetHeuristicLevelName(settings.ProvocativeHeuristic);
  // A size limit of 0 means that archives were not scanned, so the limit doubles as the switch.
  in.archives = settings.PackageLargestFileSize > 0;
  in.memory = basDefender::HasMemoryTarget(scan_targets_);
  in.registry = basDefender::HasRegistryTarget(scan_targets_);
  in.system = basDefender::HasSystemTarget(scan_targets_);
  in.targets = scan_targets_;
  for (int32_t row = 0; row < lvScanResults.Count(); ++row)
    in.rows.push_back({lvScanResults.SubItemText(row, 7), lvScanResults.SubItemText(row, kColThreat),
                       lvScanResults.SubItemText(row, kColStatus)});
  in.elapsed = cPrecTimer::FormatDateTime(elapsed_ms);
  in.total = statistics_[0];
  in.remaining = remaining;
  in.support_address = basDefender::HomePageAddress();
  // The callback lets waiting window messages through while the text is built, so a long list does
  // not freeze the window. Handlers can therefore run in the middle of this call.
  return scan_report::BuildReportText(in, [] { cpu_platform::PumpMessages(); });
}

// Opens the report for the scan just finished. StopStatistics has to run first, as elapsed_ms_ is
// 0 from InitScan until then.
void ucScanResult::ShowScanReportEx() {
  try {
    // Rows that are pending are not counted as remaining.
    const int32_t remaining = GetRemainThreatCount(false);
    std::vector<scan_report::SuggestionRow> rows;
    // With nothing remaining the loop does not start, and the suggestion is made from an empty
    // list. Otherwise the rows all go in, with their type code and pending mark.
    for (int32_t row = 0; remaining > 0 && row < lvScanResults.Count(); ++row)
      rows.push_back({basCoreEngine::GetThreatTypeCode(
                          lvScanResults.SubItemText(row, kColThreat),
                          CellNumber(lvScanResults.SubItemText(row, 8))),
                      CellNumber(lvScanResults.SubItemText(row, 13)) != 0});
    OpenReport(0, remaining, GetUnknownRemainThreatCount(), 0,
               scan_report::ScanSuggestion(remaining, rows, basHelper2::IsSafeModeBoot()),
               StartTimeText(), elapsed_ms_);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Report.GenShow)");
    const std::wstring message = L"在显示扫描报告的过程中遇到错误：" + errors::Current().description;
    Ask(message, MB_OK | MB_ICONINFORMATION);
  }
}

// Has its own catch, so an error in here is reported once and does not reach the catch in
// ShowScanReportEx.
void ucScanResult::OpenReport(int32_t cleaned, int32_t remaining, int32_t unknown,
                              int32_t pending, const std::wstring& suggestion,
                              const std::wstring& start_time, int32_t elapsed_ms) {
  try {
    // The text is made before the window is opened, so a failure here leaves no half-filled report
    // on screen.
    const std::wstring text = ReportText(start_time, elapsed_ms, remaining);
    frmScanReport& report = OpenScanReportWindow(MainOwner());
    if (!report.hwnd()) return;
    ScanReportValues values;
    values.total = statistics_[0];
    values.start_time = start_time;
    values.elapsed_ms = elapsed_ms;
    values.threat_rows = lvScanResults.Count();
    values.cleaned = cleaned;
    values.remaining = remaining;
    values.suggestion = suggestion;
    // The values are filled in before the window is shown, while the text and the unknown count
    // follow once it is visible.
    report.Fill(values);
    report.SetPendingReboot(pending > 0);
    report.SetScanResult(this);
    ShowWindow(report.hwnd(), SW_SHOW);
    report.UpdateState(text, unknown);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Scan.Report.GenShow)");
    const std::wstring message = L"在显示扫描报告的过程中遇到错误：" + errors::Current().description;
    Ask(message, MB_OK | MB_ICONINFORMATION);
  }
}
