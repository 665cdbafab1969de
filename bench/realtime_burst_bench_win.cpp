// The program side of bench/realtime-burst: the protection page (frmShield)
// runs real-time protection through the registered KorvantaShield.exe (from
// ..\bin\) with the scanner tests' database (copied from DB_FOLDER), while a
// burst of files is written from outside. Its pending-file queue scans what
// the monitor reports; the scan it calls is the page scanner's own
// ScanThreat2, wrapped only to note each path and the time.
//   realtime_burst_bench_win.exe FOLDER COUNT READY_FILE DB_FOLDER
// FOLDER is made once protection runs; when a first new file in it has been
// scanned, READY_FILE (outside FOLDER) is made. The burst ends when COUNT
// distinct files of FOLDER were scanned or nothing was scanned for 10 s;
// then the same scanner scans every file of FOLDER in a plain loop. One
// line is printed:
//   "<distinct files scanned> <ms first to last scan> <files looped> <ms of the loop>
//    <reports received> <ms the queue spent scanning>"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "detection/database_load.h"
#include "detection/file_type.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_sources.h"
#include "foundation/cpu.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "protection/shield_controller.h"
#include "startup/command_line.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/main/app_run_state.h"
#include "windows/shield_results/shield_results.h"

namespace {

std::wstring Beside(const wchar_t* relative) {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder.resize(folder.rfind(L'\\'));
  folder.resize(folder.rfind(L'\\') + 1);
  return folder + relative;
}

bool RunToEnd(std::wstring line) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

// Serves this thread until `done`, or `idle_ms` pass without `progress` changing.
template <class Done, class Progress>
void Serve(DWORD idle_ms, Done done, Progress progress) {
  auto seen = progress();
  DWORD since = GetTickCount();
  while (!done()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    cpu_platform::PumpMessages();
    if (progress() != seen) {
      seen = progress();
      since = GetTickCount();
    }
    if (GetTickCount() - since > idle_ms) return;
  }
}

std::vector<std::wstring> FilesOf(const std::wstring& folder) {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"f*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return files;
  do
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + d.cFileName);
  while (FindNextFileW(h, &d));
  FindClose(h);
  std::sort(files.begin(), files.end());
  return files;
}

// The protection page's settings in a base folder of their own, with the
// test database loaded; real-time protection watches files only.
bool Prepare(const std::wstring& base, const std::wstring& db) {
  SetBaseFolder(base);
  FileFuncs().MakePath(ConfigFolder());
  FileFuncs().MakePath(DataFolder());
  basDefender::OpenSettingsFiles();
  basDefender::ParseCommandLine(L"");
  for (const wchar_t* f :
       {L"KorvantaCore.kcb", L"SFix.ktf", L"SCore.ktf", L"SUpdate.ktf", L"SPattern.ktf"})
    if (!CopyFileW((db + f).c_str(), (DataFolder() + f).c_str(), FALSE)) return false;
  basCoreEngine::BuildDefaultFileTypeSignatures();
  basCoreEngine::LoadThreatDBs(false, false);
  if (!basCoreEngine::IsThreatDBLoaded()) return false;
  basCoreEngine::ApplyScanLevelPreset(basDefender::RealtimeShieldSettings(), 1, 2);
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o = RealtimeShieldOptionsRecord{};
  o.ShieldIESettings = 0;
  o.ShieldAutoStart = 0;
  o.ShieldClipboard = 0;
  o.ShieldProcess = 0;
  o.ShieldRemovables = 0;
  AppRunState().ScanCancelFlag = false;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    fwprintf(stderr, L"usage: realtime_burst_bench_win FOLDER COUNT READY_FILE DB_FOLDER\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  const std::wstring lower_folder = text::Lower(folder);
  const size_t expected = wcstoul(argv[2], nullptr, 10);
  std::wstring db = argv[4];
  if (db.back() != L'\\') db += L'\\';
  if (!RunToEnd(L"\"" + Beside(L"bin\\KorvantaShield.exe") + L"\" /REGSERVER")) return 3;
  if (!Prepare(Beside(L"realtime-burst\\"), db)) return 4;

  int status = 0;
  {
    frmShield page;
    page.SetServerPath(Beside(L"bin\\KorvantaShield.exe"));
    std::unordered_set<std::wstring> scanned;
    bool warm = false;
    DWORD first = 0, last = 0;
    // Where the time goes: the reports that arrive and the time the queue
    // spends in its scans.
    long events = 0;
    double scanning_ms = 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto now_ms = [&] {
      LARGE_INTEGER t;
      QueryPerformanceCounter(&t);
      return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    page.Hooks().FileSystemChanged = [&](const std::wstring& file, int32_t action) {
      ++events;
      page.PendingFiles().m_ucmSystemMonitor_FileSystemChanged(file, action);
    };
    page.PendingFiles().SetScanFunction(
        [&](std::wstring& file, const std::wstring& text, ThreatScanResult& r) {
          const std::wstring lower = text::Lower(file);
          if (lower.compare(0, lower_folder.size(), lower_folder) == 0) {
            if (lower.compare(lower_folder.size(), 4, L"warm") == 0) {
              warm = true;
            } else if (scanned.insert(lower).second) {
              last = GetTickCount();
              if (scanned.size() == 1) first = last;
            }
          } else if (lower.find(L"realtime-burst-warm") != std::wstring::npos) {
            warm = true;
          }
          const double start = now_ms();
          const bool found = page.ThreatScanner().ScanThreat2(file, text, r, true);
          scanning_ms += now_ms() - start;
          return found;
        });
    page.LoadProtection();
    Serve(60000, [&] { return page.IsMonintoring(); }, [] { return 0; });
    if (!page.IsMonintoring()) return 5;
    // Under Wine a folder is watched once the platform has seen it appear
    // after the read went out: the folder is made when a first new file in
    // the drive's root has been scanned, then warmed up in turn.
    const std::wstring root = folder.substr(0, 3);
    for (const std::wstring& prefix : {root + L"realtime-burst-", folder}) {
      warm = false;
      if (prefix == folder) CreateDirectoryW(folder.c_str(), nullptr);
      for (int attempt = 0; !warm && attempt < 100; ++attempt) {
        const std::wstring file = prefix + L"warm" + std::to_wstring(attempt);
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        const DWORD start = GetTickCount();
        Serve(
            500, [&] { return warm || GetTickCount() - start > 500; }, [] { return 0; });
      }
    }
    if (!warm) status = 6;
    CloseHandle(CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Serve(
        10000, [&] { return scanned.size() >= expected; }, [&] { return scanned.size(); });
    page.UnloadProtection();

    // The plain loop: the same scanner over the same files (the unload
    // cancelled it).
    page.ThreatScanner().SetCancel(false);
    const std::vector<std::wstring> files = FilesOf(folder);
    const DWORD loop_start = GetTickCount();
    for (const std::wstring& f : files) {
      std::wstring file = f;
      ThreatScanResult r;
      page.ThreatScanner().ScanThreat2(file, L"", r, true);
    }
    const DWORD loop_ms = GetTickCount() - loop_start;
    wprintf(L"%zu %lu %zu %lu %ld %.0f\n", scanned.size(), static_cast<unsigned long>(last - first),
            files.size(), static_cast<unsigned long>(loop_ms), events, scanning_ms);
    fflush(stdout);
    ShieldResultsWindow().Unload();
  }
  return status;
}
