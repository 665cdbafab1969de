// The main window's page switch beside a bare window, in one run: the
// program's window (its page table, each page made at its first showing as
// in the program; the protection server is left unstarted) shows each
// task-pane page in turn, the first round making the pages;
// a page's time runs from the pane's request to its window shown with every
// window of it (its caption among them) painted: no update region left. Its peer: a bare window with
// as many child controls as the page has, created, shown and painted.
//   page_switch_bench_win.exe [ROUNDS]
// Prints a line per page (its first showing, which makes it, and the median
// of its later showings, ms) and the median of the pages' ratios for each
// (target <= 3.0).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "list_bench_support.h"
#include "protection/shield_controller.h"
#include "startup/settings_files.h"
#include "windows/hosted_page.h"
#include "windows/main/main_window_parts.h"
#include "windows/main/main_window_services.h"
#include "windows/main/perspective.h"
#include "windows/shield_results/protection_windows.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int Children(HWND window) {
  int count = 0;
  EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Painted: neither the window nor any visible child has an update region.
BOOL CALLBACK NeedsPaint(HWND child, LPARAM found) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

bool Painted(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return false;
  bool found = false;
  EnumChildWindows(window, NeedsPaint, reinterpret_cast<LPARAM>(&found));
  return !found;
}

// Serves the thread until the page shows and is painted (at most ten seconds).
void UntilShown(HWND top, HWND page) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  UpdateWindow(top);
  while (Clock::now() < end) {
    Pump();
    if (IsWindowVisible(page) && Painted(top)) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// The peer: a bare window of the page's size with `count` child controls,
// created, shown and painted.
double BareWindow(int count, const RECT& size) {
  const Clock::time_point start = Clock::now();
  HWND top = CreateWindowExW(0, L"#32770", L"bare", WS_OVERLAPPEDWINDOW, 0, 0,
                             size.right - size.left, size.bottom - size.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  const wchar_t* kinds[] = {L"Static", L"Button", L"Edit"};
  for (int i = 0; i < count; ++i)
    CreateWindowExW(0, kinds[i % 3], L"控件", WS_CHILD | WS_VISIBLE, 4 + (i % 10) * 60,
                    4 + (i / 10 % 20) * 24, 56, 20, top, nullptr, GetModuleHandleW(nullptr),
                    nullptr);
  ShowWindow(top, SW_SHOWNORMAL);
  UntilShown(top, top);
  const double ms = Ms(start, Clock::now());
  DestroyWindow(top);
  Pump();
  return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  SetBaseFolder(list_bench::TempBaseFolder(L"KorvantaPageSwitch"));
  os::MakeFolders(ConfigFolder());
  basDefender::OpenSettingsFiles();
  ConnectProtectionWindows();
  ShieldWindow().SetDeferServerStart(true);
  frmKorvanta& form = MainForm();
  if (!form.LoadFrame(&MainPageTable())) {
    std::printf("the main window did not load\n");
    return 1;
  }
  Pump();
  HWND top = form.hWnd();
  const std::vector<MainPage>& table = MainPageTable();
  std::vector<std::vector<double>> page_ms(table.size()), bare_ms(table.size());
  std::vector<double> first_ms(table.size(), 0), first_bare_ms(table.size(), 0);
  std::vector<int> children(table.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < table.size(); ++i) {
      // Named events mark the page's showing in a server trace
      // (KORVANTA_WINEDEBUG=+server), so its requests can be counted.
      CloseHandle(CreateEventW(nullptr, FALSE, FALSE, (std::wstring(L"KorvantaPage.") + table[i].key).c_str()));
      const Clock::time_point start = Clock::now();
      form.ShowFunction(table[i].key);
      IHostedPage* page = form.Perspective()->Page(table[i].key);
      HWND window = page ? page->hwnd() : nullptr;
      if (!window) continue;
      UntilShown(top, window);
      const double ms = Ms(start, Clock::now());
      CloseHandle(CreateEventW(nullptr, FALSE, FALSE, L"KorvantaPage.shown"));
      children[i] = Children(window);
      RECT rc{};
      GetWindowRect(top, &rc);
      const double bare = BareWindow(children[i], rc);
      if (round == 0) {
        first_ms[i] = ms;
        first_bare_ms[i] = bare;
      } else {
        page_ms[i].push_back(ms);
        bare_ms[i].push_back(bare);
      }
    }
  }
  std::printf("page                       controls first ms  bare ms  ratio later ms  bare ms  ratio\n");
  std::vector<double> first_ratios, ratios;
  for (size_t i = 0; i < table.size(); ++i) {
    const double f = first_ms[i], fb = first_bare_ms[i];
    const double first_ratio = fb > 0 ? f / fb : 0;
    first_ratios.push_back(first_ratio);
    const double p = Median(page_ms[i]), b = Median(bare_ms[i]);
    const double ratio = b > 0 ? p / b : 0;
    if (!page_ms[i].empty()) ratios.push_back(ratio);
    std::printf("%-26s %8d %8.1f %8.1f %6.2f %8.1f %8.1f %6.2f\n", text::ToUtf8(table[i].key).c_str(),
                children[i], f, fb, first_ratio, p, b, ratio);
  }
  std::printf("ratio page / bare window, first showing (median of the pages): %.2f (target <= 3.0)\n",
              Median(first_ratios));
  if (!ratios.empty())
    std::printf("ratio page / bare window, later showings (median of the pages): %.2f (target <= 3.0)\n",
                Median(ratios));
  form.UnloadFrame();
  return 0;
}
