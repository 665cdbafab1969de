// The trusted files page beside the user exclusion list alone, in one run,
// over a list of 10,000 entries: refilling the page's list against
// LoadUserExcludeList alone (target <= 1.5x, medians of alternating rounds);
// then a drop of 500 files, which the page saves once, beside adds that save the list once each
// (AddUserExclude, measured over 50 adds and scaled to 500).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "list_bench_support.h"
#include "actions/exclusions.h"
#include "controls/listview/listview.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/page_parts/page_parts.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kDropped = 500;
constexpr int kPeerAdds = 50;
constexpr int kRounds = 7;
using list_bench::Clock;
using list_bench::Median;
using list_bench::Seconds;



std::vector<std::wstring> Paths(const std::wstring& folder, int count, int first) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < count; ++i)
    paths.push_back(L"D:\\" + folder + L"\\" + std::to_wstring(first + i) + L"\\程序.exe");
  return paths;
}

}  // namespace

int wmain() {
  SetBaseFolder(list_bench::TempBaseFolder(L"KorvantaTrustedBench"));
  os::MakeFolders(ConfigFolder());
  basExcludeFiles::ResetExcludeFiles();
  basExcludeFiles::UserExcludeList().Assign(Paths(L"信任", kEntries, 0));
  basExcludeFiles::SaveUserExcludeList();

  frmExcludeFileList page;
  HWND form = page.hwnd();
  SetWindowPos(form, nullptr, 0, 0, 700, 500, SWP_NOZORDER);
  // One round takes some 10 ms: the median of several alternating rounds
  // keeps one stall of the machine from deciding the ratio.
  std::vector<double> loads, refills;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    basExcludeFiles::LoadUserExcludeList();
    loads.push_back(Seconds(start, Clock::now()));
    start = Clock::now();
    basExcludeFiles::LoadUserExcludeList();
    page.LoadExcludeListToUI();
    refills.push_back(Seconds(start, Clock::now()));
  }
  const double load = Median(loads);
  const double refill = Median(refills);
  std::printf("LoadUserExcludeList alone (%d entries): %.3f s (median of %d)\n",
              basExcludeFiles::UserExcludeList().Count(), load, kRounds);
  std::printf("list read and page refilled (%d rows): %.3f s (median of %d)\n",
              page.List()->Count(), refill, kRounds);
  std::printf("ratio refill / load: %.2fx (target <= 1.5x)\n", refill / load);

  page_parts::SetMessageHook([](const std::wstring&, UINT) { return IDOK; });
  auto start = Clock::now();
  page.AddExcludeFilesUI(Paths(L"拖放", kDropped, 0));
  const double dropped = Seconds(start, Clock::now());
  page_parts::SetMessageHook(nullptr);
  std::printf("drop of %d files on the page (one save): %.3f s, %d entries\n", kDropped, dropped,
              basExcludeFiles::UserExcludeList().Count());

  start = Clock::now();
  for (const std::wstring& path : Paths(L"逐个", kPeerAdds, 0))
    basExcludeFiles::AddUserExclude(path, -1);
  const double each = Seconds(start, Clock::now()) / kPeerAdds;
  std::printf("one save per file: %.4f s each, %.2f s for %d\n", each, each * kDropped, kDropped);
  std::printf("ratio one save each / one save: %.1fx\n", each * kDropped / dropped);

  const bool whole = basExcludeFiles::UserExcludeList().Count() == kEntries + kDropped + kPeerAdds;
  page.Unload();
  DeleteFileW(basExcludeFiles::GetUserExcludeFilePath().c_str());
  return whole ? 0 : 1;
}
