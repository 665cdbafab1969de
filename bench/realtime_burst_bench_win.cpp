// The program side of bench/realtime-burst: the protection page (frmShield)
// runs real-time protection through the registered KorvantaShield.exe (from
// ..\bin\) with the scanner tests' database (copied from DB_FOLDER), while
// bursts of files are written from outside. Its pending-file queue scans what
// the monitor reports; the scan it calls is the page scanner's own
// ScanThreat2, wrapped only to note each path and the time.
//   realtime_burst_bench_win.exe FOLDER COUNT ROUNDS SIGNALS DB_FOLDER
// Once protection runs, FOLDER\r1 ... FOLDER\rROUNDS are made and watched.
// Each round: SIGNALS\ready-N is made and a burst is written into FOLDER\rN;
// the round's queue part ends when COUNT distinct files of it were scanned or
// nothing was scanned for 10 s; then the same scanner scans every file of
// FOLDER\rN in a plain loop, protection still running (what the queue works
// beside). Rounds alternate the two, so a machine shared with other work
// slows both alike. One line per round:
//   "<distinct files scanned> <ms first to last scan> <files looped> <ms of the loop>
//    <reports received> <ms the queue spent scanning> <status lines drawn> <scans>"
// (scans: of the round's files, a file scanned again counted each time)
// and, after protection stopped, the last round's files in the loop again:
//   "off <files looped> <ms of the loop>"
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
// test database loaded; real-time protection watches files and, as by
// default, the autostart keys and Startup folders (no other watchers).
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
  o.ShieldClipboard = 0;
  o.ShieldProcess = 0;
  o.ShieldRemovables = 0;
  AppRunState().ScanCancelFlag = false;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) {
    fwprintf(stderr, L"usage: realtime_burst_bench_win FOLDER COUNT ROUNDS SIGNALS DB_FOLDER\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  const size_t expected = wcstoul(argv[2], nullptr, 10);
  const int rounds = static_cast<int>(wcstoul(argv[3], nullptr, 10));
  std::wstring signals = argv[4];
  if (signals.back() != L'\\') signals += L'\\';
  std::wstring db = argv[5];
  if (db.back() != L'\\') db += L'\\';
  if (!RunToEnd(L"\"" + Beside(L"bin\\KorvantaShield.exe") + L"\" /REGSERVER")) return 3;
  if (!Prepare(Beside(L"realtime-burst\\"), db)) return 4;

  int status = 0;
  {
    frmShield page;
    page.SetServerPath(Beside(L"bin\\KorvantaShield.exe"));
    // The round's folder (lower case) and what the queue scanned of it.
    std::wstring round_folder;
    std::unordered_set<std::wstring> scanned;
    long scans = 0;
    bool warm = false;
    DWORD first = 0, last = 0;
    // Where the time goes: the reports that arrive, the time the queue
    // spends in its scans, the page's status line drawn.
    long events = 0, drawn = 0;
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
    page.Hooks().LookChanged = [&] { ++drawn; };
    page.PendingFiles().SetScanFunction(
        [&](std::wstring& file, const std::wstring& text, ThreatScanResult& r) {
          const std::wstring lower = text::Lower(file);
          if (lower.find(L"warm") != std::wstring::npos) {
            warm = true;
          } else if (!round_folder.empty() &&
                     lower.compare(0, round_folder.size(), round_folder) == 0) {
            ++scans;
            if (scanned.insert(lower).second) {
              last = GetTickCount();
              if (scanned.size() == 1) first = last;
            }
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
    // after the read went out: each folder is made when a first new file in
    // the one above has been scanned, then warmed up in turn.
    const std::wstring root = folder.substr(0, 3);
    std::vector<std::wstring> prefixes = {root + L"realtime-burst-", folder};
    for (int r = 1; r <= rounds; ++r) prefixes.push_back(folder + L"r" + std::to_wstring(r) + L"\\");
    for (const std::wstring& prefix : prefixes) {
      warm = false;
      if (prefix.back() == L'\\') CreateDirectoryW(prefix.c_str(), nullptr);
      for (int attempt = 0; !warm && attempt < 100; ++attempt) {
        const std::wstring file = prefix + L"warm" + std::to_wstring(attempt);
        CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        const DWORD start = GetTickCount();
        Serve(
            500, [&] { return warm || GetTickCount() - start > 500; }, [] { return 0; });
      }
      if (!warm) status = 6;
    }
    auto loop = [&](const std::wstring& where, size_t& looped) {
      const std::vector<std::wstring> files = FilesOf(where);
      const DWORD start = GetTickCount();
      for (const std::wstring& f : files) {
        std::wstring file = f;
        ThreatScanResult r;
        page.ThreatScanner().ScanThreat2(file, L"", r, true);
      }
      looped = files.size();
      return GetTickCount() - start;
    };
    std::wstring last_folder;
    for (int r = 1; r <= rounds; ++r) {
      const std::wstring where = folder + L"r" + std::to_wstring(r) + L"\\";
      scanned.clear();
      round_folder = text::Lower(where);
      first = last = 0;
      events = drawn = scans = 0;
      scanning_ms = 0;
      const std::wstring ready = signals + L"ready-" + std::to_wstring(r);
      CloseHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      Serve(
          10000, [&] { return scanned.size() >= expected; }, [&] { return scanned.size(); });
      const long round_drawn = drawn, round_scans = scans;
      // What the queue still holds (the scanner's own writes) waits for the loop's end.
      // SIGNALS\loop-N marks the loop's start in a trace of the Wine server.
      const std::wstring looping = signals + L"loop-" + std::to_wstring(r);
      CloseHandle(
          CreateFileW(looping.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      size_t looped = 0;
      const DWORD loop_ms = loop(where, looped);
      wprintf(L"%zu %lu %zu %lu %ld %.0f %ld %ld\n", scanned.size(),
              static_cast<unsigned long>(last - first), looped,
              static_cast<unsigned long>(loop_ms), events, scanning_ms, round_drawn, round_scans);
      fflush(stdout);
      last_folder = where;
    }
    round_folder.clear();
    page.UnloadProtection();

    // The plain loop once more with protection stopped (the unload
    // cancelled the scanner).
    page.ThreatScanner().SetCancel(false);
    size_t looped = 0;
    const DWORD loop_ms = loop(last_folder, looped);
    wprintf(L"off %zu %lu\n", looped, static_cast<unsigned long>(loop_ms));
    fflush(stdout);
    ShieldResultsWindow().Unload();
  }
  return status;
}
