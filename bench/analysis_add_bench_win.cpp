// The analysis page's folder add beside the behaviour heuristic alone, in
// one run: 1,000 programs (copies of the system's own executables and
// libraries) in one folder, added through the page's folder command (typing,
// heuristic, list rows, message pumps) against ScanBehaviors of the
// program-wide scanner called on the same files (target <= 1.5x). The rule
// file is the first argument (without one the heuristic does nothing).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "detection/file_type.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "list_bench_support.h"
#include "foundation/program_folders.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/threat_scanner.h"
#include "startup/program_entry.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "controls/listview/listview.h"

namespace {

constexpr int kPrograms = 1000;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The system's programs, smallest first up to 1.5 MB each.
std::vector<std::wstring> SystemPrograms() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::vector<std::pair<DWORD, std::wstring>> found;
  for (const wchar_t* mask : {L"\\*.dll", L"\\*.exe"}) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((std::wstring(system) + mask).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && d.nFileSizeLow < 1500000)
        found.emplace_back(d.nFileSizeLow, std::wstring(system) + L"\\" + d.cFileName);
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::wstring> files;
  for (const auto& f : found) files.push_back(f.second);
  return files;
}

double HeuristicAlone(cThreatScanner& scanner, const std::vector<std::wstring>& files) {
  const auto start = Clock::now();
  for (const std::wstring& f : files) {
    BehaviorVerdict v;
    scanner.ScanBehaviors(f, FileFuncs().GetFileSize(f), kFileTypePE, v);
  }
  return Seconds(start, Clock::now());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring base = list_bench::TempBaseFolder(L"KorvantaAnalysisBench");
  SetBaseFolder(base);
  os::MakeFolders(DataFolder());
  if (!basCoreEngine::AreFileTypesLoaded()) basCoreEngine::BuildDefaultFileTypeSignatures();
  if (argc > 1) {
    CopyFileW(argv[1], basProvocativeHeuristic::GetRuleFilePath().c_str(), FALSE);
    basProvocativeHeuristic::LoadRules();
  }
  std::printf("heuristic rules %s\n", basProvocativeHeuristic::IsReady() ? "loaded" : "NOT loaded");

  const std::vector<std::wstring> system = SystemPrograms();
  if (system.empty()) return 1;
  const std::wstring folder = base + L"programs\\";
  os::MakeFolders(folder);
  std::vector<std::wstring> files;
  for (int i = 0; i < kPrograms; ++i) {
    const std::wstring& from = system[static_cast<size_t>(i) % system.size()];
    const std::wstring to = folder + std::to_wstring(i) + L"_" + FileFuncs().GetFileName(from);
    CopyFileW(from.c_str(), to.c_str(), FALSE);
    files.push_back(to);
  }

  cThreatScanner& scanner = basDefender::CreateProgramScanner();
  HeuristicAlone(scanner, files);  // file cache and packer list warm for both
  frmProvocativeHeuristic page;
  HWND form = page.hwnd();
  SetWindowPos(form, nullptr, 0, 0, 900, 600, SWP_NOZORDER);
  frmProvocativeHeuristic::SetFolderChooser([&](HWND) { return folder; });
  auto start = Clock::now();
  page.SelectFolder();
  const double added = Seconds(start, Clock::now());
  const int rows = page.List()->Count();
  const double alone = HeuristicAlone(scanner, files);
  std::printf("ScanBehaviors alone on %d programs: %.3f s\n", kPrograms, alone);
  std::printf("page folder add (%d rows): %.3f s\n", rows, added);
  std::printf("ratio page / heuristic: %.2fx (target <= 1.5x)\n", added / alone);
  start = Clock::now();
  for (const std::wstring& f : files) scanner.GetFileType(FileFuncs().GetFileSize(f), f);
  std::printf("of which the typing of the files: %.3f s\n", Seconds(start, Clock::now()));

  frmProvocativeHeuristic::SetFolderChooser(nullptr);
  page.Unload();
  for (const std::wstring& f : files) DeleteFileW(f.c_str());
  RemoveDirectoryW(folder.c_str());
  return rows == kPrograms ? 0 : 1;
}
