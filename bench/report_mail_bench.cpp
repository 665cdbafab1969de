// The report mail with one 100 MB ticked file (its scrambled copy and the
// mail that carries it in base64) beside its peer in the same run: the same
// SwapCryptFile copy followed by coreutils' base64 of that copy. Prints the
// ratio of their times (target <= 1.5x) and the peak memory the report took
// above the start (target < 16 MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "actions/swap_crypt.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "ratio_reporter.h"
#include "windows/report_threat/report_mail.h"

namespace {

constexpr size_t kFileSize = size_t{100} << 20;

std::wstring Folder() {
  static std::wstring folder = [] {
    std::wstring f = os::TempFolder() + L"kv_report_mail_bench_" +
                     std::to_wstring(os::MonotonicMilliseconds()) + L"\\";
    os::MakeFolders(f + L"submit\\");
    // Written a megabyte at a time, so making it costs no peak memory.
    std::vector<uint8_t> chunk(size_t{1} << 20);
    for (size_t at = 0; at < kFileSize; at += chunk.size()) {
      for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t>((at + i) * 131 + ((at + i) >> 12));
      if (!(at == 0 ? os::WriteFile(f + L"sample.exe", chunk.data(), chunk.size())
                    : os::AppendFile(f + L"sample.exe", chunk.data(), chunk.size())))
        std::abort();
    }
    return f;
  }();
  return folder;
}

std::string Posix(const std::wstring& path) {
  std::string p = text::ToUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// VmHWM or VmRSS of this process in kB.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(key));
  return 0;
}

long g_peak_above_start_kb = 0;

void BM_ReportMail(benchmark::State& state) {
  // The peak counts from here.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long start = StatusKb("VmRSS:");
  for (auto _ : state) {
    const auto copies =
        report_threat::MakeReportCopies({{Folder() + L"sample.exe", false}}, Folder() + L"submit\\", {});
    if (!copies.left_out.empty() ||
        !basHelper::SaveEMLMessage(L"正文", L"标题", L"support@korvanta.com", L"",
                                   report_threat::kMailBoundary, copies.attachments,
                                   Folder() + L"submit\\~KorvantaRpt.eml"))
      state.SkipWithError("the report failed");
  }
  g_peak_above_start_kb = std::max(g_peak_above_start_kb, StatusKb("VmHWM:") - start);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_SwapCryptAndBase64(benchmark::State& state) {
  const std::string copy = Posix(Folder() + L"peer.krf");
  const std::string command = "base64 -w 76 '" + copy + "' > '" + Posix(Folder()) + "peer.b64'";
  for (auto _ : state) {
    if (basSwapCrypt::SwapCryptFile(Folder() + L"sample.exe", Folder() + L"peer.krf") != 3 ||
        std::system(command.c_str()) != 0)
      state.SkipWithError("the peer failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

// Real time (disk work). The two alternate, three rounds of two runs each; the
// best round of each counts.
void Register() {
  for (int round = 1; round <= 3; ++round) {
    std::string r = "/round" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_SwapCryptAndBase64" + r).c_str(), BM_SwapCryptAndBase64)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_ReportMail" + r).c_str(), BM_ReportMail)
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
  for (const auto& [name, rate] : reporter.rates) {
    double& best = name.rfind("BM_ReportMail", 0) == 0 ? ours : peer;
    best = std::max(best, rate);
  }
  if (ours > 0 && peer > 0)
    std::printf(
        "Report mail, 100 MB file: %.0f MB/s, SwapCryptFile + base64 %.0f MB/s, time ratio %.2fx "
        "(target <= 1.5x); peak memory %.1f MB above the start (target < 16 MB)\n",
        ours / 1e6, peer / 1e6, peer / ours, static_cast<double>(g_peak_above_start_kb) / 1024.0);
  for (const wchar_t* n : {L"sample.exe", L"peer.krf", L"peer.b64", L"submit\\sample.exe.krf",
                           L"submit\\~KorvantaRpt.eml"})
    os::RemoveFile(Folder() + n);
  os::RemoveFolder(Folder() + L"submit\\");
  os::RemoveFolder(Folder());
  benchmark::Shutdown();
  return 0;
}
