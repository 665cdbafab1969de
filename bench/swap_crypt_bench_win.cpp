// SwapCryptFile of a 256 MB file under Wine beside a plain copy of the same
// file (bench/swap_crypt_peer.h) and the system's CopyFileW, alternating, five
// rounds each; prints the medians and the ratio to the plain copy (target >= 0.8).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "swap_crypt_peer.h"

namespace {

template <typename F>
double Seconds(F f) {
  auto start = std::chrono::steady_clock::now();
  if (!f()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain() {
  std::wstring folder = os::TempFolder() + L"kv_swap_bench_" + std::to_wstring(GetTickCount()) +
                        L"\\";
  os::MakeFolders(folder);
  std::wstring source = folder + L"source.bin";
  if (!MakeBenchFile(source, kBenchFileSize)) return 1;
  std::vector<double> swap, copy, system;
  // A first copy warms the cache, so no round pays for reading the file first.
  PlainCopy(source, folder + L"out.copy");
  for (int round = 0; round < 5; ++round) {
    copy.push_back(Seconds([&] { return PlainCopy(source, folder + L"out.copy"); }));
    swap.push_back(Seconds(
        [&] { return basSwapCrypt::SwapCryptFile(source, folder + L"out.quax") == 3; }));
    system.push_back(Seconds(
        [&] { return CopyFileW(source.c_str(), (folder + L"out.sys").c_str(), FALSE) != 0; }));
  }
  for (const wchar_t* n : {L"source.bin", L"out.quax", L"out.copy", L"out.sys"})
    os::RemoveFile(folder + n);
  os::RemoveFolder(folder);
  double mb = kBenchFileSize / 1e6;
  double s = Median(swap), c = Median(copy), y = Median(system);
  if (s <= 0 || c <= 0 || y <= 0) {
    std::printf("a run failed\n");
    return 1;
  }
  std::printf("SwapCryptFile 256 MB: %.0f MB/s, plain copy %.0f MB/s, CopyFileW %.0f MB/s\n",
              mb / s, mb / c, mb / y);
  std::printf("ratio to the plain copy %.2fx (target >= 0.8), to CopyFileW %.2fx\n", c / s, y / s);
  return 0;
}
