// The band list walks every registered class. Times LoadIEExplorerBands on
// the registry as it is beside a bare RegEnumKeyExW walk of HKEY_CLASSES_ROOT
// \CLSID that opens the same category keys, in the same run. Prints both
// times and their ratio (target <= 1.5).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "inspection/explorer_settings.h"

namespace {

constexpr int kRounds = 5;

// The same work without our layers: enumerate, skip as the list does, open
// the one or two category keys of each class.
size_t BareWalk() {
  HKEY clsid = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &clsid) != ERROR_SUCCESS) return 0;
  size_t bands = 0;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD len = 256;
    if (RegEnumKeyExW(clsid, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::wstring n(name, len);
    if (n.empty() || n.back() != L'}' || cExporer::IsBuiltInBand(n)) continue;
    for (const wchar_t* category :
         {L"{00021493-0000-0000-C000-000000000046}", L"{00021494-0000-0000-C000-000000000046}"}) {
      std::wstring path = n + L"\\Implemented Categories\\" + category;
      HKEY k = nullptr;
      if (RegOpenKeyExW(clsid, path.c_str(), 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
        RegCloseKey(k);
        ++bands;
        break;
      }
    }
  }
  RegCloseKey(clsid);
  return bands;
}

template <typename F>
double Milliseconds(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int wmain() {
  cExporer& exporer = Exporer();
  std::vector<double> ours, bare;
  std::vector<cIEExplorerBand> bands;
  size_t bare_bands = 0;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(Milliseconds([&] { exporer.LoadIEExplorerBands(bands); }));
    bare.push_back(Milliseconds([&] { bare_bands = BareWalk(); }));
  }
  DWORD classes = 0;
  HKEY clsid = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &clsid) == ERROR_SUCCESS) {
    RegQueryInfoKeyW(clsid, nullptr, nullptr, nullptr, &classes, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(clsid);
  }
  double a = Median(ours), b = Median(bare);
  std::printf("extension-lists: band list over %lu classes (%zu bands), median of %d rounds\n",
              static_cast<unsigned long>(classes), bare_bands, kRounds);
  std::printf("  LoadIEExplorerBands: %.2f ms\n", a);
  std::printf("  bare RegEnumKeyExW walk: %.2f ms\n", b);
  std::printf("  ratio: %.2fx (target <= 1.50x)\n", a / b);
  return 0;
}
