// The history page's fill beside the store read alone, in one run: a store of
// 5,000 entries whose 4,000 scans hold 100,000 detail lines; filling the
// threat view (a row per detail line) against reading every entry through
// GetHistoryEntry alone (target <= 1.5x). The other views read only the
// entries of their kind (reads counted).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "list_bench_support.h"
#include "foundation/program_folders.h"
#include "windows/history/history_page.h"

namespace {

constexpr int kEntries = 5000;
// Must agree with KindOf: eight of every ten entries are scans, so 5000 entries give 4000. The
// expected row count in main rests on it.
constexpr int kScans = 4000;
int kDetailsPerScan = 25;  // bench/history_page DETAILS sets another count
// An odd number, so Median returns a true middle value, the fourth of seven.
constexpr int kRounds = 7;
using Clock = std::chrono::steady_clock;

class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  // Equal to kEntries, so a larger kEntries needs a larger limit here for the store to keep every
  // entry.
  int32_t SystemLogMax() const override { return 5000; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\"; }
};

// Kinds in store order: among every ten entries eight scans, one real-time
// run, and a start or exit or a task by turns.
int32_t KindOf(int i) {
  if (i % 10 == 3) return 1;
  // The tens digit picks the kind: entry 6 gives 0 and kind 3, entry 16 gives 1 and kind 2. Over
  // 5000 entries that makes 250 of each, beside 500 of kind 1.
  if (i % 10 == 6) return (i / 10) % 2 ? 2 : 3;
  return 0;
}

// Adds to kinds without clearing it, so the caller passes a zeroed array. The tally is what main
// later checks the page's reads against.
void WriteStore(int kinds[4]) {
  for (int i = 0; i < kEntries; ++i) {
    HistoryEntryRecord e;
    e.Kind = KindOf(i);
    e.Title = L"扫描结束 " + std::to_wstring(i);
    e.StartTime = L"2008-6-12 12:49:12";
    e.EndTime = L"2008-6-12 12:59:12";
    e.ScannedFiles = i;
    // Only scans get detail lines, which makes the rows of view 0 exactly kScans *
    // kDetailsPerScan.
    if (e.Kind == 0) {
      for (int d = 0; d < kDetailsPerScan; ++d) {
        HistoryDetailRecord r;
        r.Path = L"C:\\病毒\\样本" + std::to_wstring(i) + L"\\" + std::to_wstring(d) + L".exe";
        r.ThreatName = L"Trojan.Agent." + std::to_wstring(d);
        r.StatusText = L"已删除";
        r.FoundTime = L"2008-6-12 12:50:00";
        r.ScanMethod = d % 4;
        e.Details.push_back(r);
      }
    }
    ++kinds[e.Kind];
    basHistories::AppendHistoryEntry(e);
  }
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
// Takes a copy, so the caller's order is kept. The vector must not be empty; with an even count
// the upper of the two middle values is returned.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // _wtoi answers 0 for text that is no number, so such an argument gives scans without details;
  // negative counts are raised to 0.
  if (argc > 1) kDetailsPerScan = std::max(0, _wtoi(argv[1]));
  const std::wstring base = list_bench::TempBaseFolder(L"KorvantaHistoryBench");
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  Settings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  int kinds[4] = {};
  WriteStore(kinds);
  std::printf("store: %d entries (kinds 0-3: %d %d %d %d), %d detail lines\n", kEntries, kinds[0],
              kinds[1], kinds[2], kinds[3], kScans * kDetailsPerScan);

  frmHistory page;
  HWND form = page.hwnd();
  SetWindowPos(form, nullptr, 0, 0, 900, 600, SWP_NOZORDER);
  ShowWindow(form, SW_SHOW);
  page.ChooseView(0);

  std::vector<double> reads, fills;
  size_t read_details = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    basHistories::OpenHistories();
    // Cleared each round, so the printed figure is one round's count and not the sum of seven.
    read_details = 0;
    for (int32_t i = 0; i < basHistories::HistoryHeader().EntryCount; ++i) {
      HistoryEntryRecord e;
      if (basHistories::GetHistoryEntry(i, e)) read_details += e.Details.size();
    }
    basHistories::CloseHistories();
    reads.push_back(Seconds(start, Clock::now()));
    // Both measurements happen in the same round, so a slow spell of the machine tends to touch
    // reads and fills alike.
    start = Clock::now();
    page.LoadHistoriesToUI();
    fills.push_back(Seconds(start, Clock::now()));
  }
  const double read = Median(reads), fill = Median(fills);
  std::printf("read every entry (GetHistoryEntry): %.3f s, %zu detail lines\n", read, read_details);
  std::printf("fill view 0 (%d rows, %d entries read): %.3f s\n", page.Logs().Count(),
              page.LastEntriesRead(), fill);
  std::printf("ratio fill / read: %.2fx (target <= 1.5x)\n", fill / read);
  // With the default 25 details the page must show 100,000 rows. The time ratio is only printed
  // and does not affect the exit status.
  int failures = page.Logs().Count() == kScans * kDetailsPerScan ? 0 : 1;
  for (int view = 1; view < 4; ++view) {
    page.ChooseView(view);
    // The views are not numbered like the kinds: view 1 shows kind 0, view 2 kind 3 and view 3
    // kind 2, so 4000, 250 and 250 entries should be read.
    const int32_t kind = view == 1 ? 0 : view == 2 ? 3 : 2;
    std::printf("view %d: %d rows, %d entries read (%d of kind %d in the store)\n", view,
                page.Logs().Count(), page.LastEntriesRead(), kinds[kind], kind);
    // Reading more entries than the view's kind has counts as a failure, even if the rows shown
    // are right. The exit status is the number of failed checks, 0 to 4.
    if (page.LastEntriesRead() != kinds[kind]) failures++;
  }
  // The store must let go of the pointer before settings, a local of this function, is destroyed.
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  DeleteFileW(basHistories::GetHistoryFilePath().c_str());
  RemoveDirectoryW(ConfigFolder().c_str());
  return failures;
}
