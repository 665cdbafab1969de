// The program side of bench/realtime-burst: the protection page (frmShield)
// runs real-time protection through the registered KorvantaShield.exe (from
// ..\bin\) with the scanner tests' database (copied from DB_FOLDER), while
// bursts of files are written from outside. Its pending-file queue scans what
// the monitor reports; the scan it calls is the page scanner's own
// ScanThreat2, wrapped only to note each path and the time.
//   realtime_burst_bench_win.exe FOLDER COUNT ROUNDS SIGNALS DB_FOLDER
// Before protection runs, the queue is fed COUNT new files (written by this
// program under C:\realtime-burst-fed\) reported at once, between two plain
// loops over as many other new files: the queue's own work without the server:
//   "fed <distinct files scanned> <ms first to last scan> <files looped>
//    <ms of the loop> <ms the queue spent scanning> <files looped> <ms>"
// Once protection runs, FOLDER\r1 ... FOLDER\rROUNDS are made and watched.
// Each round: SIGNALS\ready-N is made and a burst is written into FOLDER\rN;
// the round's queue part ends when COUNT distinct files of it were scanned or
// nothing was scanned for 10 s; then a scanner of the same settings (none of
// the page's listeners on it) scans every file of FOLDER\rN in a plain loop,
// protection still running (what the queue works beside). Rounds alternate
// the two, so a machine shared with other work slows both alike. One line per round:
//   "<distinct files scanned> <ms first to last scan> <files looped> <ms of the loop>
//    <reports received> <ms the queue spent scanning> <status lines drawn> <scans>"
// (scans: of the round's files, a file scanned again counted each time)
// then the round's timeline (QueryPerformanceCounter), from the first report
// of one of its files to the end of its last scan:
//   "t <span ms> <ms scanning> <ms idle in the wait for messages> <ms in the
//    report calls> <report batches> <times the queue ran dry> <median ms from
//    a file's first report to its first scan> <90th percentile> <most>
//    <first report> <last report> <first scan> <last scan end>"
// (the last four as Unix times in seconds, to set beside the burst's writing)
//    <scans the known-clean cache passed: of the queue> <of the loop>
//    <µs to open, read and close one of the files, after the loop>
//    <scans while the round's reports still came> <µs a scan> <scans after> <µs a scan>"
// and, after protection stopped, the loop over as many new files (written by
// this program, no scan has seen them) and over the last round's files again:
//   "off <files looped> <ms> <passed by the cache> <files looped> <ms> <passed>
//    <µs to open, read and close one of the new files>"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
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
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "shield_bench_support.h"
#include "startup/command_line.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "windows/main/app_run_state.h"
#include "windows/shield_results/protection_windows.h"
#include "windows/shield_results/shield_results.h"

namespace {

using shield_bench::Beside;
using shield_bench::NowMs;

// The wall clock in Unix seconds (the burst's writer stamps with it).
double UnixSeconds() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<double>(t - 116444736000000000ull) / 1e7;
}

// The time this thread waited for messages, with nothing of the queue to do.
struct IdleWait {
  double ms = 0;
  std::vector<std::pair<double, double>> spans;  // start, end
} g_idle;

// Serves this thread until `done`, or `idle_ms` pass without `progress` changing.
template <class Done, class Progress>
void Serve(DWORD idle_ms, Done done, Progress progress) {
  auto seen = progress();
  DWORD since = GetTickCount();
  while (!done()) {
    const double wait_start = NowMs();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    const double wait_end = NowMs();
    g_idle.ms += wait_end - wait_start;
    g_idle.spans.emplace_back(wait_start, wait_end);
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

// COUNT new files of the bursts' size in a new folder, each written three times.
void WriteNewFiles(const std::wstring& folder, size_t count, const char* tag) {
  CreateDirectoryW(folder.c_str(), nullptr);
  for (size_t i = 0; i < count; ++i) {
    char name[16], line[64];
    snprintf(name, sizeof name, "f%05zu.exe", i);
    const std::wstring path = folder + std::wstring(name, name + strlen(name));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    for (int write = 0; write < 3; ++write) {
      const int n = snprintf(line, sizeof line, "MZ %s file %05zu write %d\r\n", tag, i, write);
      DWORD written = 0;
      WriteFile(h, line, static_cast<DWORD>(n), &written, nullptr);
    }
    CloseHandle(h);
  }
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
  if (!shield_bench::RegisterServer()) return 3;
  if (!Prepare(Beside(L"realtime-burst\\"), db)) return 4;

  ConnectProtectionWindows();  // the results window, as in the program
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
    double last_scan_end = 0;
    long queue_known = 0;
    // The round's scans (start, ms) and its last report's time.
    std::vector<std::pair<double, double>> scan_spans;
    double last_report_ms = 0;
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
    // The round's timeline: per file its first report and first scan.
    struct Times {
      double reported = -1, scanned = -1;
    };
    std::unordered_map<std::wstring, Times> timeline;
    double report_ms = 0;
    long batches = 0;
    bool scanned_since_report = true;
    double last_report_at = 0;
    double first_report_unix = 0, last_report_unix = 0, first_scan_unix = 0, last_scan_unix = 0;
    page.Hooks().FileSystemChanged = [&](const std::wstring& file, int32_t action) {
      const double start = NowMs();
      ++events;
      if (!round_folder.empty()) {
        const std::wstring lower = text::Lower(file);
        if (lower.compare(0, round_folder.size(), round_folder) == 0 &&
            lower.find(L"warm") == std::wstring::npos) {
          // Reports of one batch follow each other within microseconds.
          if (scanned_since_report || start - last_report_at > 1.0) ++batches;
          scanned_since_report = false;
          Times& t = timeline[lower];
          if (t.reported < 0) t.reported = start;
          last_report_ms = start;
          last_report_unix = UnixSeconds();
          if (first_report_unix == 0) first_report_unix = last_report_unix;
        }
      }
      page.PendingFiles().m_ucmSystemMonitor_FileSystemChanged(file, action);
      last_report_at = NowMs();
      report_ms += last_report_at - start;
    };
    page.Hooks().LookChanged = [&] { ++drawn; };
    page.PendingFiles().SetScanFunction(
        [&](std::wstring& file, const std::wstring& text, ThreatScanResult& r) {
          const std::wstring lower = text::Lower(file);
          bool mine = false;
          if (lower.find(L"warm") != std::wstring::npos) {
            warm = true;
          } else if (!round_folder.empty() &&
                     lower.compare(0, round_folder.size(), round_folder) == 0) {
            mine = true;
            ++scans;
            scanned_since_report = true;
            Times& t = timeline[lower];
            if (t.scanned < 0) t.scanned = now_ms();
            if (first_scan_unix == 0) first_scan_unix = UnixSeconds();
            if (scanned.insert(lower).second) {
              last = GetTickCount();
              if (scanned.size() == 1) first = last;
            }
          }
          const double start = now_ms();
          const bool found = page.ThreatScanner().ScanThreat2(file, text, r, true);
          const double end = now_ms();
          if (mine && r.blnSkipped) ++queue_known;
          scanning_ms += end - start;
          if (mine) {
            scan_spans.emplace_back(start, end - start);
            last_scan_end = end;
            last_scan_unix = UnixSeconds();
          }
          return found;
        });
    // Scans of files the known-clean cache passed without the type's scan.
    long loop_known = 0;
    // The plain loop's scanner: the real-time settings, as the page's, but
    // none of the page's listeners. Through the page's own scanner, a
    // stopped protection's cancel flag would end each scan at its first
    // progress report: less work than the queue's scans.
    cThreatScanner loop_scanner;
    basCoreEngine::ApplyScanSettings(loop_scanner, basDefender::RealtimeShieldSettings());
    auto loop = [&](const std::wstring& where, size_t& looped) {
      const std::vector<std::wstring> files = FilesOf(where);
      loop_known = 0;
      const DWORD start = GetTickCount();
      for (const std::wstring& f : files) {
        std::wstring file = f;
        ThreatScanResult r;
        loop_scanner.ScanThreat2(file, L"", r, true);
        if (r.blnSkipped) ++loop_known;
      }
      looped = files.size();
      return GetTickCount() - start;
    };
    // The queue fed straight, before protection runs (no server, no burst):
    // COUNT new files reported to it at once, between two plain loops over
    // as many other new files each (the first also warms the process's
    // first scans). What the queue's own work per object costs.
    const std::wstring fed_root = folder.substr(0, 3) + L"realtime-burst-fed\\";
    CreateDirectoryW(fed_root.c_str(), nullptr);
    const std::wstring fed = fed_root + L"queue\\", before = fed_root + L"loop1\\",
                       after = fed_root + L"loop2\\";
    WriteNewFiles(before, expected, "fed1");
    WriteNewFiles(fed, expected, "fedq");
    WriteNewFiles(after, expected, "fed2");
    {
      size_t looped_before = 0, looped_after = 0;
      const DWORD before_ms = loop(before, looped_before);
      page.InitShieldScanner();
      round_folder = text::Lower(fed);
      scanned.clear();
      first = last = 0;
      scans = 0;
      scanning_ms = 0;
      for (const std::wstring& f : FilesOf(fed))
        page.PendingFiles().m_ucmSystemMonitor_FileSystemChanged(f, kFileAdded);
      Serve(
          10000, [&] { return scanned.size() >= expected; }, [&] { return scanned.size(); });
      const size_t fed_scanned = scanned.size();
      const DWORD fed_ms = last - first;
      const double fed_scanning = scanning_ms;
      round_folder.clear();
      const DWORD after_ms = loop(after, looped_after);
      wprintf(L"fed %zu %lu %zu %lu %.0f %zu %lu\n", fed_scanned,
              static_cast<unsigned long>(fed_ms), looped_before,
              static_cast<unsigned long>(before_ms), fed_scanning, looped_after,
              static_cast<unsigned long>(after_ms));
      fflush(stdout);
    }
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
    // The files read whole once each through the platform alone: the cost
    // of one open, read and close, as the scanner's reads pay it.
    auto read_loop = [&](const std::wstring& where) {
      const std::vector<std::wstring> files = FilesOf(where);
      const double start = NowMs();
      char buffer[4096];
      for (const std::wstring& f : files) {
        HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        ReadFile(h, buffer, sizeof buffer, &got, nullptr);
        CloseHandle(h);
      }
      return files.empty() ? 0.0 : 1000.0 * (NowMs() - start) / static_cast<double>(files.size());
    };
    std::wstring last_folder;
    for (int r = 1; r <= rounds; ++r) {
      const std::wstring where = folder + L"r" + std::to_wstring(r) + L"\\";
      scanned.clear();
      round_folder = text::Lower(where);
      first = last = 0;
      events = drawn = scans = 0;
      scanning_ms = 0;
      timeline.clear();
      report_ms = 0;
      batches = 0;
      scanned_since_report = true;
      last_scan_end = 0;
      queue_known = 0;
      scan_spans.clear();
      last_report_ms = 0;
      first_report_unix = last_report_unix = first_scan_unix = last_scan_unix = 0;
      g_idle = IdleWait{};
      const std::wstring ready = signals + L"ready-" + std::to_wstring(r);
      CloseHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      Serve(
          10000, [&] { return scanned.size() >= expected; }, [&] { return scanned.size(); });
      const long round_drawn = drawn, round_scans = scans;
      // The timeline, before the loop's own work changes the figures.
      double first_report = -1;
      std::vector<double> latencies;
      for (const auto& [file, t] : timeline) {
        if (t.reported >= 0 && (first_report < 0 || t.reported < first_report))
          first_report = t.reported;
        if (t.reported >= 0 && t.scanned >= 0) latencies.push_back(t.scanned - t.reported);
      }
      std::sort(latencies.begin(), latencies.end());
      auto at = [&](double q) {
        if (latencies.empty()) return 0.0;
        const size_t i = static_cast<size_t>(q * static_cast<double>(latencies.size()));
        return latencies[std::min(latencies.size() - 1, i)];
      };
      double idle_in_span = 0;
      long dry = 0;
      for (const auto& [start, end] : g_idle.spans) {
        const double from = std::max(start, first_report), to = std::min(end, last_scan_end);
        if (to > from) {
          idle_in_span += to - from;
          ++dry;
        }
      }
      const double span = first_report >= 0 ? last_scan_end - first_report : 0;
      const double round_scanning = scanning_ms, round_reporting = report_ms;
      const long round_batches = batches, round_known = queue_known;
      // Scans while the round's reports still came (the writer, the
      // platform's change records and the server at work) and after.
      double during_ms = 0, after_ms = 0;
      long during = 0, after = 0;
      for (const auto& [start, ms] : scan_spans) {
        if (start < last_report_ms) {
          during_ms += ms;
          ++during;
        } else {
          after_ms += ms;
          ++after;
        }
      }
      // What the queue still holds (the scanner's own writes) waits for the loop's end.
      // SIGNALS\loop-N marks the loop's start in a trace of the Wine server.
      const std::wstring looping = signals + L"loop-" + std::to_wstring(r);
      CloseHandle(
          CreateFileW(looping.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      size_t looped = 0;
      const DWORD loop_ms = loop(where, looped);
      const double read_us = read_loop(where);
      wprintf(L"%zu %lu %zu %lu %ld %.0f %ld %ld\n", scanned.size(),
              static_cast<unsigned long>(last - first), looped,
              static_cast<unsigned long>(loop_ms), events, round_scanning, round_drawn,
              round_scans);
      wprintf(L"t %.1f %.1f %.1f %.1f %ld %ld %.2f %.2f %.2f %.3f %.3f %.3f %.3f %ld %ld %.1f"
              L" %ld %.1f %ld %.1f\n",
              span, round_scanning, idle_in_span, round_reporting, round_batches, dry, at(0.5),
              at(0.9), latencies.empty() ? 0.0 : latencies.back(), first_report_unix,
              last_report_unix, first_scan_unix, last_scan_unix, round_known, loop_known, read_us,
              during, during ? 1000 * during_ms / during : 0.0, after,
              after ? 1000 * after_ms / after : 0.0);
      fflush(stdout);
      last_folder = where;
    }
    round_folder.clear();
    page.UnloadProtection();

    // The plain loop once more with protection stopped, over new files of
    // the rounds' size that no scan has seen: the last round's files are
    // known clean by now, and the cache passes them without their type's scan.
    const std::wstring fresh = folder + L"off\\";
    WriteNewFiles(fresh, expected, "stop");
    size_t looped = 0;
    const DWORD loop_ms = loop(fresh, looped);
    const long fresh_known = loop_known;
    const double fresh_read_us = read_loop(fresh);
    size_t looped_again = 0;
    const DWORD again_ms = loop(last_folder, looped_again);
    wprintf(L"off %zu %lu %ld %zu %lu %ld %.1f\n", looped, static_cast<unsigned long>(loop_ms),
            fresh_known, looped_again, static_cast<unsigned long>(again_ms), loop_known,
            fresh_read_us);
    fflush(stdout);
    ShieldResultsWindow().Unload();
  }
  return status;
}
