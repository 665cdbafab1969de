// The quarantine page beside the quarantine list alone, in one run, over a
// list of 100,000 records: opening the page (its list filled) against
// LoadQuarantines alone (target <= 1.5x, medians of alternating rounds after
// one opening); then deleting 1,000 ticked rows, whose removals are saved in
// batches, beside removals that save the list once each (measured over 100 removals and scaled to 1,000).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "list_bench_support.h"
#include "actions/quarantines.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "windows/page_parts/page_parts.h"
#include "windows/quarantine/quarantine_page.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kDeleted = 1000;
constexpr int kPeerRemovals = 100;
constexpr int kRounds = 5;
using list_bench::Clock;
using list_bench::Median;
using list_bench::Seconds;

class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 0; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\"; }
};


void WriteList() {
  basQuarantines::ResetQuarantines();
  for (int i = 0; i < kRecords; ++i) {
    QuarantineRecord r;
    r.guid = L"0000" + std::to_wstring(1000000 + i);
    r.SourcePath = L"C:\\样本\\" + std::to_wstring(i) + L"\\threat.exe";
    r.QuarantineFile = basQuarantines::GetQuarantineFilePath(r.guid);
    r.QuarantineTime = 39600 + i / 1000.0;
    r.ThreatName = L"Trojan.Agent." + std::to_wstring(i % 97);
    r.User = L"张三";
    r.Computer = L"PC";
    r.ActionText = L"隔离成功";
    basQuarantines::AppendQuarantineRecord(r);
  }
  basQuarantines::SaveQuarantines();
}

}  // namespace

// With "--count": one opening after the first, between two named events that
// mark it in a server trace (KORVANTA_WINEDEBUG=+server), and nothing else.
int wmain(int argc, wchar_t** argv) {
  const bool count = argc > 1 && std::wstring(argv[1]) == L"--count";
  const std::wstring base = list_bench::TempBaseFolder(L"KorvantaQuarantineBench");
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  Settings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  WriteList();

  // The first window of a process pays the platform's one-time start-up; in
  // the program the main window has paid it before this page opens. One
  // opening first, then the medians of alternating rounds.
  { frmQuarantine warm; warm.hwnd(); warm.Unload(); }
  if (count) {
    basQuarantines::ResetQuarantines();
    basQuarantines::LoadQuarantines();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, L"KorvantaCountStart"));
    frmQuarantine opened;
    opened.hwnd();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, L"KorvantaCountEnd"));
    opened.Unload();
    return 0;
  }
  std::vector<double> loads, opens;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    basQuarantines::ResetQuarantines();
    basQuarantines::LoadQuarantines();
    loads.push_back(Seconds(start, Clock::now()));
    start = Clock::now();
    basQuarantines::ResetQuarantines();
    basQuarantines::LoadQuarantines();
    frmQuarantine opened;
    opened.hwnd();
    opens.push_back(Seconds(start, Clock::now()));
    opened.Unload();
  }
  const double load = Median(loads);
  const double open = Median(opens);
  frmQuarantine page;
  HWND form = page.hwnd();
  SetWindowPos(form, nullptr, 0, 0, 900, 600, SWP_NOZORDER);
  std::printf("LoadQuarantines alone (%d records): %.3f s (median of %d)\n",
              basQuarantines::Quarantines().Count(), load, kRounds);
  std::printf("list read and page opened (%d rows): %.3f s (median of %d)\n", page.List()->Count(),
              open, kRounds);
  std::printf("ratio open / load: %.2fx (target <= 1.5x)\n", open / load);

  // Every hundredth row ticked; the question answered Yes.
  page_parts::SetMessageHook([](const std::wstring&, UINT) { return IDYES; });
  for (int row = 0; row < kDeleted; ++row) page.List()->SetItemChecked(row * 100, true);
  auto start = Clock::now();
  page.KillThreats(false, false);
  const double batched = Seconds(start, Clock::now());
  page_parts::SetMessageHook(nullptr);
  std::printf("delete %d ticked rows from the page (saved in batches): %.2f s, %d records left\n",
              kDeleted, batched, basQuarantines::Quarantines().Count());

  std::vector<std::wstring> ids;
  for (int i = 0; i < kPeerRemovals; ++i)
    ids.push_back(basQuarantines::Quarantines().Items[static_cast<size_t>(i * 50)].guid);
  start = Clock::now();
  for (const std::wstring& id : ids) basQuarantines::RemoveQuarantine(id);
  const double each = Seconds(start, Clock::now()) / kPeerRemovals;
  std::printf("one save per removal: %.4f s each, %.2f s for %d\n", each, each * kDeleted, kDeleted);
  std::printf("ratio one save each / batches: %.1fx\n", each * kDeleted / batched);

  page.Unload();
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  DeleteFileW(basQuarantines::GetQuarantineListPath().c_str());
  return basQuarantines::Quarantines().Count() == kRecords - kDeleted - kPeerRemovals ? 0 : 1;
}
