// Listing the segments of a 100 MB file that holds two embedded programs
// (the analysis page's segment list) beside reading the file once: the
// segments are views into the one copy read, so the listing should cost at
// most 1.5 times the read. The preview and the hex dump of a 100 MB segment
// look at its head only: the dump's byte count is printed.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/os.h"
#include "scanner/pe/pe_analyser.h"
#include "windows/analysis/hex_text.h"
#include "windows/analysis/segment_views.h"

namespace {

constexpr size_t kFileSize = 100u << 20;

// A minimal program header: "MZ", e_lfanew 64, "PE\0\0".
void PutProgram(std::vector<uint8_t>& bytes, size_t at) {
  const uint8_t header[] = {'M', 'Z'};
  const uint8_t lfanew[] = {64, 0, 0, 0};
  const uint8_t pe[] = {'P', 'E', 0, 0};
  std::copy(std::begin(header), std::end(header), bytes.begin() + at);
  std::copy(std::begin(lfanew), std::end(lfanew), bytes.begin() + at + 60);
  std::copy(std::begin(pe), std::end(pe), bytes.begin() + at + 64);
}

const std::wstring& BigFile() {
  static std::wstring path;
  if (!path.empty()) return path;
  std::vector<uint8_t> bytes(kFileSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7919) >> 5);
  // Leave no stray "MZ" behind the three programs.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 'M' && bytes[i + 1] == 'Z') bytes[i + 1] = 'Y';
  PutProgram(bytes, 0);
  PutProgram(bytes, kFileSize / 3);
  PutProgram(bytes, 2 * (kFileSize / 3));
  path = os::TempFolder() + L"korvanta_segments_bench.bin";
  os::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

void BM_ReadOnce(benchmark::State& state) {
  const std::wstring& path = BigFile();
  for (auto _ : state) {
    auto bytes = os::ReadFile(path);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_ListSegments(benchmark::State& state) {
  const std::wstring& path = BigFile();
  cPE pe;
  size_t segments = 0;
  for (auto _ : state) {
    auto list = analysis_segments::ListSegments(pe, path);
    segments = list.segments.size();
    // What the list shows of each segment.
    for (size_t n = 1; n <= segments; ++n)
      benchmark::DoNotOptimize(analysis_text::GetPreviewText(list.Data(n), list.Size(n)));
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListSegments)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Time per file from the byte rates.
  const double read_rate = reporter.RateOf("BM_ReadOnce");
  const double list_rate = reporter.RateOf("BM_ListSegments");
  const double read = read_rate > 0 ? kFileSize / read_rate * 1000 : 0;
  const double list = list_rate > 0 ? kFileSize / list_rate * 1000 : 0;
  cPE pe;
  const auto segments = analysis_segments::ListSegments(pe, BigFile());
  // The dump of the largest segment: its hex pairs count the bytes it read.
  size_t largest = 1;
  for (size_t n = 1; n <= segments.segments.size(); ++n)
    if (segments.Size(n) > segments.Size(largest)) largest = n;
  const std::wstring dump = analysis_text::GetHexText(segments.Data(largest), segments.Size(largest));
  size_t pairs = 0;
  for (size_t i = 0; i + 2 < dump.size(); ++i)
    if (dump[i + 2] == L' ' && std::isxdigit(dump[i]) && std::isxdigit(dump[i + 1]) &&
        (i == 0 || dump[i - 1] == L' ' || dump[i - 1] == L'\n'))
      ++pairs;
  if (read > 0 && list > 0)
    std::printf(
        "Segments of a 100 MB file (%zu segments): listing %.1f ms, one read %.1f ms, ratio "
        "%.2fx (target <= 1.5x); dump of a %zu-byte segment covers %zu bytes (cap 20001)\n",
        segments.segments.size(), list, read, list / read, segments.Size(largest), pairs);
  os::RemoveFile(BigFile());
  benchmark::Shutdown();
  return 0;
}
