// SwapCryptFile of a 256 MB file beside a plain copy of the same file in the
// same run (bench/swap_crypt_peer.h). Prints the ratio of their speeds
// (target >= 0.8).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "foundation/text_codec.h"
#include "ratio_reporter.h"
#include "swap_crypt_peer.h"

namespace {

std::wstring Folder() {
  static std::wstring folder = [] {
    std::wstring f = os::TempFolder() + L"kv_swap_bench_" +
                     std::to_wstring(os::MonotonicMilliseconds()) + L"\\";
    os::MakeFolders(f);
    MakeBenchFile(f + L"source.bin", kBenchFileSize);
    return f;
  }();
  return folder;
}

void BM_SwapCryptFile(benchmark::State& state) {
  for (auto _ : state) {
    if (basSwapCrypt::SwapCryptFile(Folder() + L"source.bin", Folder() + L"out.quax") != 3)
      state.SkipWithError("SwapCryptFile failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileSize));
}

void BM_PlainCopy(benchmark::State& state) {
  for (auto _ : state) {
    if (!PlainCopy(Folder() + L"source.bin", Folder() + L"out.copy"))
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileSize));
}

// Real time (the work is mostly the disk's). The two alternate, three rounds
// of two runs each, and the best round of each counts, so neither pays for
// the other's dirty pages more often.
void Register() {
  for (int round = 1; round <= 3; ++round) {
    std::string r = "/round" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_PlainCopy" + r).c_str(), BM_PlainCopy)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_SwapCryptFile" + r).c_str(), BM_SwapCryptFile)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  RatioReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, peer = 0;
  for (const auto& [name, rate] : reporter.rates)
    (name.rfind("BM_Swap", 0) == 0 ? ours : peer) = std::max(name.rfind("BM_Swap", 0) == 0 ? ours : peer, rate);
  if (ours > 0 && peer > 0)
    std::printf("SwapCryptFile 256 MB: %.0f MB/s, plain copy %.0f MB/s, ratio %.2fx (target >= 0.8)\n",
                ours / 1e6, peer / 1e6, ours / peer);
  for (const wchar_t* n : {L"source.bin", L"out.quax", L"out.copy"}) os::RemoveFile(Folder() + n);
  os::RemoveFolder(Folder());
  benchmark::Shutdown();
  return 0;
}
