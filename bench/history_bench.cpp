// A history append at the entry limit (500 entries of three threat lines):
// the store drops the oldest slot and writes one entry and the header, with an
// occasional compaction; beside it the whole-log rewrite of removing the oldest
// entry and then appending.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include "actions/history_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"

namespace {

// The store is handed the address of this object rather than a number, so a benchmark can change
// the limit by writing max, without registering the settings again.
class Limit : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t max = 500;
  int32_t SystemLogMax() const override { return max; }
  std::wstring TempPath() const override { return L""; }
};

// At file scope because the store's pointer to it is still registered after FreshLog returns.
Limit g_limit;

HistoryEntryRecord Entry(int n) {
  HistoryEntryRecord e;
  e.Title = L"扫描结束";
  e.StartTime = L"2008-6-12 12:49:12";
  e.EndTime = L"2008-6-12 12:59:12";
  // The count varies with n, so successive entries are not identical.
  e.ScannedFiles = 12345 + n;
  e.ThreatCount = 3;
  e.Kind = 0;
  for (int i = 0; i < 3; ++i) {
    HistoryDetailRecord d;
    d.Path = L"C:\\Documents and Settings\\Owner\\Local Settings\\Temp\\病毒" + std::to_wstring(i) +
             L".exe";
    d.ThreatName = L"Trojan.Generic.Downloader";
    d.StatusText = L"已删除";
    d.FoundTime = L"2008-6-12 12:50:00";
    d.Status = 1;
    d.FileInfo = d.Path;
    e.Details.push_back(d);
  }
  e.UserName = L"Owner";
  return e;
}

// A log of 500 entries in a fresh folder.
void FreshLog(const char* name) {
  // Takes exactly two characters of name, so name must have at least two ("al", "rw"). The
  // millisecond clock gives each call its own folder, which matters because the library may run a
  // benchmark function several times while it settles the iteration count.
  std::wstring base = os::TempFolder() + L"kv_history_bench_" + std::wstring(name, name + 2) +
                      std::to_wstring(os::MonotonicMilliseconds()) + L"\\";
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  basStoreEnvironment::SetUserStoreSettings(&g_limit);
  basHistories::ResetHistories();
  // Put back on every call, since BM_RewriteThenAppend leaves the limit at 5000.
  g_limit.max = 500;
  for (int i = 0; i < 500; ++i) basHistories::AppendHistoryEntry(Entry(i));
}

// Works from the inside out: the log file, then the config folder that held it, then the base
// folder.
void DropLog() {
  basHistories::ResetHistories();
  os::RemoveFile(basHistories::GetHistoryFilePath());
  os::RemoveFolder(ConfigFolder());
  os::RemoveFolder(BaseFolder());
}

void BM_AppendAtLimit(benchmark::State& state) {
  FreshLog("al");
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(basHistories::AppendHistoryEntry(Entry(n++)));
  state.SetItemsProcessed(state.iterations());
  // Must be read before DropLog resets the store.
  state.counters["entries"] = basHistories::HistoryHeader().EntryCount;
  DropLog();
}

void BM_RewriteThenAppend(benchmark::State& state) {
  FreshLog("rw");
  g_limit.max = 5000;  // the removal below keeps the count at 500
  int n = 0;
  for (auto _ : state) {
    // The count goes 500, 499, 500 in each iteration, so the append never meets the limit of 5000
    // and the removal is the only thing that shortens the log.
    basHistories::RemoveHistoryEntry(0);
    benchmark::DoNotOptimize(basHistories::AppendHistoryEntry(Entry(n++)));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["entries"] = basHistories::HistoryHeader().EntryCount;
  DropLog();
}

// MinTime becomes part of the reported name as "/min_time:2.000"; main looks the rate up by that
// full name, so both must change together.
BENCHMARK(BM_AppendAtLimit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RewriteThenAppend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.rates["BM_AppendAtLimit/min_time:2.000"];
  double peer = reporter.rates["BM_RewriteThenAppend/min_time:2.000"];
  // Needs both rates above zero, as each is a divisor: 2000 appends/s prints as 500.0 us each.
  if (ours > 0 && peer > 0)
    std::printf(
        "History append at 500 entries: %.0f appends/s (%.1f us each), whole-log rewrite "
        "%.0f appends/s (%.1f us each), ratio %.1fx\n",
        ours, 1e6 / ours, peer, 1e6 / peer, ours / peer);
  benchmark::Shutdown();
  return 0;
}
