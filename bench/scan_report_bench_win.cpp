// The scan report of 10,000 threat rows beside its peer, in one run: building
// the report text and showing it in the report window (one insertion into its
// rich edit) against putting the same text into a rich edit of the same setup
// and size in one call (target <= 1.5x). Both panes keep no undo: Wine's undo
// of one insertion grows with the square of its lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/edit/rich_edit.h"
#include "list_bench_support.h"
#include "windows/scan_result/scan_report_text.h"
#include "windows/scan_result/scan_report_window.h"

namespace {

int kRows = 10000;  // bench/scan-report ROWS sets another count
constexpr int kRounds = 3;

scan_report::ReportTextInputs Inputs() {
  scan_report::ReportTextInputs in;
  in.version = L"1.0.0";
  in.db_version = L"2026.12.14";
  in.db_date = L"2026-12-14";
  in.start_time = L"02:00:00";
  in.heuristic_name = L"标准";
  in.targets = L"/Memory|C:\\";
  for (int i = 0; i < kRows; ++i)
    in.rows.push_back({L"C:\\病毒\\样本\\" + std::to_wstring(i) + L".exe",
                       L"Trojan.Agent." + std::to_wstring(i % 97), L"已隔离"});
  in.elapsed = L"0小时1分钟2秒";
  in.remaining = 3;
  in.support_address = L"https://korvanta.example/support";
  return in;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1) kRows = std::max(1, _wtoi(argv[1]));
  using list_bench::Clock;
  const scan_report::ReportTextInputs in = Inputs();
  HWND form = list_bench::MakeForm(L"KorvantaReportBench");
  std::vector<double> reports, peers;
  size_t length = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    const std::wstring text = scan_report::BuildReportText(in);
    frmScanReport& report = OpenScanReportWindow(form);
    report.UpdateState(text, 0);
    reports.push_back(list_bench::Seconds(start, Clock::now()));
    length = report.Detail().Text().size();
    // The peer's pane as large as the report's: Wine wraps a narrower one
    // into more lines (a pane of no width, one character a line).
    RECT pane{};
    GetWindowRect(report.Detail().hwnd(), &pane);
    report.Unload();

    controls::cRichEdit peer;
    peer.Init(form);
    peer.SetBackColor(0x8000000F);
    peer.SetMaxLength(10485760);
    peer.SetUndoLimit(0);
    peer.SetViewMode(1);
    peer.SetBorderStyle(0);
    peer.Move(2, 1, pane.right - pane.left, pane.bottom - pane.top);
    start = Clock::now();
    peer.SetReadOnly(false);
    peer.InsertText(text, L"宋体", 9, false);
    peer.SetReadOnly(true);
    peers.push_back(list_bench::Seconds(start, Clock::now()));
    peer.Destroy();
  }
  const double report = list_bench::Median(reports), peer = list_bench::Median(peers);
  std::printf("report of %d rows (%zu characters): %.3f s\n", kRows, length, report);
  std::printf("peer: the same text into a rich edit in one call: %.3f s\n", peer);
  std::printf("ratio report / peer: %.2fx (target <= 1.5x)\n", report / peer);
  DestroyWindow(form);
  return length > 0 ? 0 : 1;
}
