// The system-scan page's run over a folder beside the headless scan of the
// same folder (ScanSaveReport), same database, same process, same level,
// after one warm-up of each: the window's intake, progress line, statistics
// and scan-state writes must cost no more than the engine (target <= 1.1x).
//   scan_window_bench_win.exe <database folder> <corpus folder> [rounds] [nolast] [fast]
// (nolast: without the scan-state writes; fast: the fastest progress speed)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "detection/database_load.h"
#include "detection/engine_lifecycle.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_sources.h"
#include "foundation/os.h"
#include "list_bench_support.h"
#include "foundation/program_folders.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/general_settings.h"
#include "startup/headless_report.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/system_scan/system_scan_page.h"
#include "windows/system_scan/system_scan_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The registry file and every source it names (*.kcb, *.ktf).
bool CopyDatabase(const std::wstring& from, const std::wstring& to) {
  bool ok = true, any = false;
  for (const wchar_t* mask : {L"*.kcb", L"*.ktf"}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + mask).c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found)) {
      ok = CopyFileW((from + found.cFileName).c_str(), (to + found.cFileName).c_str(), FALSE) && ok;
      any = true;
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
  return ok && any;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scan_window_bench_win <database folder> <corpus folder> [rounds]\n");
    return 64;
  }
  std::wstring db = argv[1], corpus = argv[2];
  if (db.back() != L'\\') db += L'\\';
  if (corpus.back() != L'\\') corpus += L'\\';
  const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
  const std::wstring base = list_bench::TempBaseFolder(L"KorvantaScanWindowBench");
  SetBaseFolder(base);
  os::MakeFolders(DataFolder());
  os::MakeFolders(ConfigFolder());
  basDefender::OpenSettingsFiles();
  basCoreEngine::InitEngineTables();
  if (!CopyDatabase(db, DataFolder())) {
    std::fprintf(stderr, "bench: the database files could not be copied\n");
    return 1;
  }
  basCoreEngine::LoadThreatDBs(false, false);
  if (!basCoreEngine::IsThreatDBLoaded()) {
    std::fprintf(stderr, "bench: the database did not load\n");
    return 1;
  }
  // One level for both roads: the headless scan's.
  ScanSettingsRecord& settings = basDefender::SystemScanSettings();
  basCoreEngine::ApplyScanLevelPreset(settings, basCoreEngine::kScanMethodSystem, 2);
  settings.Recursive = -1;
  basDefender::Settings().SystemScanStrategyLevel = 2;
  // Optional switches to find where the page's time goes.
  for (int i = 4; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"nolast") basDefender::Settings().RememberLastFile = false;
    if (a == L"fast") basDefender::Settings().ScanProgressMode = 2;
  }
  cThreatScanner headless;
  basCoreEngine::ApplyScanSettings(headless, settings);

  // The page in a window of its own, as the main window shows it.
  frmSystemScan page;
  HWND form = page.hwnd();
  SetWindowLongPtrW(form, GWL_STYLE, (GetWindowLongPtrW(form, GWL_STYLE) & ~WS_POPUP) | WS_OVERLAPPEDWINDOW);
  SetWindowPos(form, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(form, SW_SHOW);
  page.ResizeFormEx(900 * 15.0f, 560 * 15.0f);
  const std::wstring report = base + L"report.txt";

  auto run_headless = [&] { basDefender::ScanSaveReport(headless, corpus, report); };
  auto run_page = [&] { page.StartSystemScan(corpus, true, false, 0, false, 7); };
  run_headless();
  run_page();
  std::vector<double> heads, pages;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    run_headless();
    heads.push_back(Seconds(start, Clock::now()));
    start = Clock::now();
    run_page();
    pages.push_back(Seconds(start, Clock::now()));
  }
  const double h = Median(heads), p = Median(pages);
  std::printf("corpus: %ls (%d objects through the page, %d threats)\n", corpus.c_str(),
              page.srScanResult.TotalScanStatistics().lngTotalFiles,
              page.srScanResult.TotalThreats());
  std::printf("headless scan (ScanSaveReport): %.3f s\n", h);
  std::printf("page run (StartSystemScan): %.3f s\n", p);
  std::printf("ratio page / headless: %.2fx (target <= 1.1x)\n", p / h);
  page.Unload();
  return 0;
}
