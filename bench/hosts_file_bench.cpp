// A 300,000-line blocking-list hosts file: load, look up and remove the seven
// update host names, write it back; beside a plain read and write of the same
// file.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <string>

#include "foundation/os.h"
#include "update/hosts_file.h"
#include "update/update_servers.h"

namespace {

std::wstring g_source, g_target;

void MakeFile() {
  std::string text = "# A blocking list\r\n127.0.0.1 localhost\r\n::1 localhost\r\n";
  for (int i = 0; i < 300000; ++i) {
    text += "0.0.0.0 ad" + std::to_string(i) + ".tracker" + std::to_string(i % 97) + ".example.com";
    if (i % 1000 == 0) text += " # batch " + std::to_string(i / 1000);
    text += "\r\n";
    // True for i = 20000, 60000 and so on to 260000, seven times in all. The division by 40000
    // gives 0 to 6, so each blocked name is written once, spread evenly through the file.
    if (i % 40000 == 20000) {
      const wchar_t* name = update_hosts::kBlockedHostNames[(i / 40000) % 7];
      // Copies each wide character into one char, which is right only for ASCII host names.
      text += "0.0.0.0 " + std::string(name, name + std::wcslen(name)) + "\r\n";
    }
  }
  const std::wstring folder = os::TempFolder() + L"kv_hosts_bench\\";
  os::MakeFolders(folder);
  g_source = folder + L"hosts.source";
  g_target = folder + L"hosts";
  os::WriteFile(g_source, text.data(), text.size());
}

// Each iteration needs this fresh copy: BM_HostsModel takes the seven names out of the target, and
// a second pass over the same file would find none.
void Reset() {
  auto bytes = os::ReadFile(g_source);
  os::WriteFile(g_target, bytes->data(), bytes->size());
}

void BM_HostsModel(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    cHosts hosts(g_target);
    int found = 0;
    // Exists adds 1 per name found. All look-ups come before the first removal, so the count must
    // reach 7.
    for (const wchar_t* name : update_hosts::kBlockedHostNames) found += hosts.Exists(name);
    for (const wchar_t* name : update_hosts::kBlockedHostNames) hosts.Remove(name);
    if (!hosts.Update() || found != 7) state.SkipWithError("update failed");
    // Counts the source's size, because the target has already lost seven lines by now.
    bytes += static_cast<int64_t>(*os::FileSize(g_source));
  }
  state.SetBytesProcessed(bytes);
}

void BM_PlainReadWrite(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    auto data = os::ReadFile(g_target);
    // Writes back the same bytes it read, so this is the cost of the file traffic alone, without
    // any parsing.
    os::WriteFileReplacing(g_target, data->data(), data->size());
    bytes += static_cast<int64_t>(data->size());
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_HostsModel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The source file must exist before any benchmark runs, as Reset copies it.
  MakeFile();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The key includes the MinTime suffix of the registration and must follow it if that time is
  // changed.
  double ours = reporter.times["BM_HostsModel/min_time:2.000"];
  double peer = reporter.times["BM_PlainReadWrite/min_time:2.000"];
  if (ours > 0 && peer > 0)
    std::printf(
        "Hosts file of 300,000 lines: load, 7 look-ups, 7 removals, write %.1f ms; plain read "
        "and write %.1f ms; ratio %.2fx (target <= 3x)\n",
        ours, peer, ours / peer);
  os::RemoveFile(g_source);
  os::RemoveFile(g_target);
  benchmark::Shutdown();
  return 0;
}
