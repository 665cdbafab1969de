// What the scan report shows, read from its window as the user reads it: the
// boxes of its first page, its buttons and the report text of its second
// page. Taking the report closes its window, so a later report is a new
// opening. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "controls/edit/rich_edit.h"
#include "windows/scan_result/scan_report_window.h"

namespace report_test {

struct ShownReport {
  std::wstring scanned, start_time, elapsed, threat_rows, cleaned, remaining, suggestion;
  std::wstring text;  // the report text, its lines ended by "\r\n" as written
  std::wstring do_action_caption;
  bool do_action_shown = false, report_unknown_shown = false;
  bool pending_reboot = false, remain_red = false;
};

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The window's own visible flag: a button the report hides stays hidden
// whatever its form shows.
inline bool Shown(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// The rich edit keeps a paragraph's end as "\r"; the report wrote "\r\n".
inline std::wstring WrittenLines(const std::wstring& shown) {
  std::wstring text;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == L'\r') {
      text += L"\r\n";
      if (i + 1 < shown.size() && shown[i + 1] == L'\n') ++i;
    } else {
      text += shown[i];
    }
  }
  return text;
}

// The open report read, then closed; nothing when no report is open.
inline std::optional<ShownReport> TakeReport() {
  frmScanReport* window = ScanReportWindow();
  if (!window || !window->hwnd()) return std::nullopt;
  ShownReport r;
  const auto box = [&](frmScanReport::Box b) { return WindowText(window->BoxWindow(b)); };
  r.scanned = box(frmScanReport::kScannedFiles);
  r.start_time = box(frmScanReport::kStartTime);
  r.elapsed = box(frmScanReport::kEllapsedTime);
  r.threat_rows = box(frmScanReport::kThreatFiles);
  r.cleaned = box(frmScanReport::kCleanedFiles);
  r.remaining = box(frmScanReport::kRemainFiles);
  r.suggestion = box(frmScanReport::kSuggestion);
  r.text = WrittenLines(window->Detail().Text());
  r.do_action_caption = WindowText(window->cmdDoAction());
  r.do_action_shown = Shown(window->cmdDoAction());
  r.report_unknown_shown = Shown(window->cmdReportUnknown());
  r.pending_reboot = window->PendingReboot();
  r.remain_red = window->RemainRed();
  window->Unload();
  return r;
}

// A report left open is closed, so the next one a test waits for is new.
inline void CloseReport() {
  if (frmScanReport* window = ScanReportWindow()) window->Unload();
}

}  // namespace report_test
