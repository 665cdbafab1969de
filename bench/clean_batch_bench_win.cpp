// Cost of the related-object clean-up over a batch of threat files: 200
// threat files against 2,000 autostart values and 50 services, once inside one
// action batch (every list read once) and beside it file by file (every list
// read again for each file, as without a batch). The file-by-file figure is
// measured on the first 20 files and scaled to 200. Prints both times and
// their ratio (target >= 5).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/related_cleanup.h"
#include "actions/threat_action.h"
#include "foundation/os.h"
#include "inspection/services_control.h"

namespace {

constexpr int kThreats = 200;
constexpr int kPerFileSample = 20;
constexpr int kAutostarts = 2000;
constexpr int kServices = 50;
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring Name(const wchar_t* prefix, int i) {
  wchar_t buf[64];
  swprintf(buf, 64, L"%ls%04d", prefix, i);
  return buf;
}

template <typename F>
double Milliseconds(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int wmain() {
  const std::wstring folder = os::TempFolder() + L"kvt_clean_batch\\";
  os::MakeFolders(folder);
  basCoreEngine::SetActionEnvironmentSource([&] {
    basCoreEngine::ActionEnvironment e;
    e.RegistryBackupPath = folder + L"RegistryBackup\\";
    return e;
  });
  HKEY run;
  RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run,
                  nullptr);
  for (int i = 0; i < kAutostarts; ++i) {
    const std::wstring value = L"\"" + folder + Name(L"other", i) + L".exe\" /run";
    RegSetValueExW(run, Name(L"KvtBench", i).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::vector<std::wstring> services;
  for (int i = 0; i < kServices; ++i) {
    const std::wstring name = Name(L"KvtBenchSvc", i);
    if (ServicesControl().ServiceInstall(L"", name, name, L"bench", folder + name + L".exe",
                                         SERVICE_DEMAND_START, L"LocalSystem", L"") == 0)
      services.push_back(name);
  }
  std::vector<std::wstring> threats;
  for (int i = 0; i < kThreats; ++i) threats.push_back(folder + Name(L"threat", i) + L".exe");

  const double per_file_sample = Milliseconds([&] {
    for (int i = 0; i < kPerFileSample; ++i) basCoreEngine::CleanThreatRegistry(threats[i]);
  });
  const double per_file = per_file_sample * kThreats / kPerFileSample;
  const double batch = Milliseconds([&] {
    basCoreEngine::ActionBatch b;
    for (const std::wstring& t : threats) basCoreEngine::CleanThreatRegistry(t);
  });

  for (int i = 0; i < kAutostarts; ++i) RegDeleteValueW(run, Name(L"KvtBench", i).c_str());
  RegCloseKey(run);
  for (const std::wstring& s : services) ServicesControl().ServiceDelete(L"", s);
  RemoveDirectoryW(folder.c_str());

  std::printf("clean-up of %d threat files, %d autostarts, %zu services\n", kThreats, kAutostarts,
              services.size());
  std::printf("file by file (lists per file): %.1f ms (%d measured, scaled)\n", per_file,
              kPerFileSample);
  std::printf("one batch (lists once):        %.1f ms\n", batch);
  std::printf("ratio: %.1f (target >= 5)\n", batch > 0 ? per_file / batch : 0.0);
  return 0;
}
