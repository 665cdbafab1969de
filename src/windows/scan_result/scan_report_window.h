// frmScanReport: the scan report. Page "概述" shows the counts of the scan,
// what remains and a suggestion; page "详细" the report text in a rich edit.
// Its buttons restart Windows to finish a clean-up (through the result
// control's Reboot), open the defend-action dialog for the remaining threats,
// or report the unknown ones. One instance serves the program; modeless,
// owned by the main window. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "windows/scan_result/scan_statistics.h"

class ucScanResult;
namespace controls {
class cRichEdit;
}

// The values page 1 shows.
struct ScanReportValues {
  scan_result::cScanStatistics total;  // row 0
  std::wstring start_time;
  int32_t elapsed_ms = 0;
  int32_t threat_rows = 0;
  int32_t cleaned = 0;
  int32_t remaining = 0;
  std::wstring suggestion;
};

class frmScanReport {
 public:
  static constexpr float kWidth = 8565, kHeight = 5820;  // inner size, twips
  // The thirteen boxes of page 1, in table order.
  enum Box : int32_t {
    kScannedFiles, kStartTime, kEllapsedTime, kPEFiles, kArchiveFiles, kMediaFiles,
    kPictureFiles, kMailFiles, kThreatFiles, kDataFiles, kCleanedFiles, kRemainFiles,
    kSuggestion, kBoxCount
  };

  explicit frmScanReport(HWND owner);
  ~frmScanReport();
  frmScanReport(const frmScanReport&) = delete;
  frmScanReport& operator=(const frmScanReport&) = delete;

  HWND hwnd() const { return form_; }
  HWND BoxWindow(int32_t box) const { return boxes_[static_cast<size_t>(box)]; }
  HWND cmdDoAction() const { return do_action_; }
  HWND cmdReportUnknown() const { return report_unknown_; }
  HWND cmdCancel() const { return cancel_; }
  HWND picBasic() const { return basic_; }
  HWND picDescription() const { return description_; }
  controls::cRichEdit& Detail();
  // The page in front (1 or 2).
  int32_t FrontPage() const { return front_; }

  void SetPendingReboot(bool pending) { pending_reboot_ = pending; }
  bool PendingReboot() const { return pending_reboot_; }
  void SetScanResult(ucScanResult* result) { result_ = result; }
  ucScanResult* ScanResult() const { return result_; }
  // Red when the remaining count shows attention.
  bool RemainRed() const { return remain_red_; }

  void Fill(const ScanReportValues& values);
  // Shows the report text and sets the buttons.
  void UpdateState(const std::wstring& strDetail, int32_t lngUnknownCount);
  // Tab 1 page 1, tab 2 page 2; other values do nothing.
  void ShowPage(int32_t tab);

  // The buttons as their clicks run them.
  void ClickDoAction();
  void ClickReportUnknown();
  void Unload();

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Load();
  HWND form_ = nullptr, basic_ = nullptr, description_ = nullptr;
  HWND do_action_ = nullptr, report_unknown_ = nullptr, cancel_ = nullptr;
  std::array<HWND, kBoxCount> boxes_{};
  bool pending_reboot_ = false, remain_red_ = false;
  int32_t front_ = 1;
  ucScanResult* result_ = nullptr;
  Parts* parts_ = nullptr;
};

// The open report, nullptr when none.
frmScanReport* ScanReportWindow();
// The report (made when none is open), owned by owner, not yet shown.
frmScanReport& OpenScanReportWindow(HWND owner);
