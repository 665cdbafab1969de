// The real Korvanta.exe never reports its own files: a scan at start over
// memory (the program and its protection server run), the registry (the
// server's registration, the autostarts) and the program folder itself
// (the programs, the databases) lists none of them, neither in the
// system-scan page's list nor in the history. A file the user trusted stays
// trusted after the program starts again.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "program_scan_clicks.h"
#include "support/test_support.h"
#include "windows/scan_result/scan_statistics.h"
#include "xdo_input.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;
using program_scans::CloseScanReport;
using program_scans::FinishedScan;
using program_scans::ScanByClicks;

// The system-scan page's threat list (its fifteen columns tell it from the
// statistics and the log); nullptr when the page has none. The page stands
// alone while a scan at start runs, and in the main window once shown.
HWND ThreatList(DWORD pid) {
  std::vector<HWND> pages;
  for (HWND page = FindWindowExW(nullptr, nullptr, L"KorvantaSystemScanPage", nullptr); page;
       page = FindWindowExW(nullptr, page, L"KorvantaSystemScanPage", nullptr))
    pages.push_back(page);
  for (HWND main = FindWindowExW(nullptr, nullptr, L"KorvantaMain", nullptr); main;
       main = FindWindowExW(nullptr, main, L"KorvantaMain", nullptr))
    for (HWND page : main_program::Children(main, L"KorvantaSystemScanPage")) pages.push_back(page);
  for (HWND page : pages) {
    DWORD owner = 0;
    GetWindowThreadProcessId(page, &owner);
    if (owner != pid) continue;
    HWND list = nullptr;
    EnumChildWindows(
        page,
        [](HWND w, LPARAM lp) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          HWND header = reinterpret_cast<HWND>(SendMessageW(w, LVM_GETHEADER, 0, 0));
          if (std::wstring(cls) == WC_LISTVIEWW && header &&
              SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) == 15) {
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    if (list) return list;
  }
  return nullptr;
}

// The rows of the system-scan page's threat list; -1 when the page has none.
int ThreatRows(DWORD pid) {
  HWND list = ThreatList(pid);
  return list ? main_program::ListCount(list) : -1;
}

TEST(OwnFilesProgram, AScanOfMemoryRegistryAndTheProgramFolderReportsNoneOfItsFiles) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  {
    // A scan at start over the three, as a schedule of the user's.
    const std::wstring old_base = BaseFolder();
    SetBaseFolder(program.folder.path());
    os::MakeFolders(ConfigFolder());
    auto& store = basSchedules::Schedules();
    store.Items.clear();
    ScheduleRecord scan;
    scan.Name = scan.Description = L"启动扫描";
    scan.Frequency = 3;
    scan.Task = 0;
    scan.Enabled = 1;
    scan.Targets = L"/Memory|/Registry|" + program.folder.path();
    scan.FinishAction = 0;
    store.Items.push_back(scan);
    ASSERT_TRUE(basSchedules::SaveSchedules());
    SetBaseFolder(old_base);
  }
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HistoryEntryRecord entry;
  ASSERT_TRUE(main_program::WaitUntil([&] { return FinishedScan(program, entry); }, 600))
      << "no scan finished";
  main_program::CloseFirstUseWizard(run.pi.dwProcessId);
  // Other programs of the machine may be reported (the test runner, built
  // from the same code, is one of them); none of the program's own may.
  std::wstring folder = program.folder.path();
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::wstring ours;
  for (const HistoryDetailRecord& d : entry.Details)
    if (text::FindNoCase(d.Path, folder) != std::wstring::npos) ours += d.Path + L" " + d.ThreatName + L"\n";
  EXPECT_EQ(ours, L"") << text::ToUtf8(ours);
  EXPECT_EQ(entry.ThreatCount, static_cast<int32_t>(entry.Details.size()));
  // The programs, the databases and the running processes were all scanned.
  EXPECT_GT(entry.ScannedFiles, 10);
  EXPECT_EQ(ThreatRows(run.pi.dwProcessId), static_cast<int>(entry.Details.size()));
}

// A file the user trusted in an earlier run stays trusted: the start builds
// the working list the scans test, so the scan at start passes it over and
// still reports the same threat beside it.
TEST(OwnFilesProgram, AFileTrustedInAnEarlierRunIsNotReportedAfterTheStart) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring files = program.folder / L"user files";
  os::MakeFolders(files);
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  const std::wstring trusted = files + L"\\trusted.com", other = files + L"\\other.com";
  testing_support::WriteAll(trusted, eicar);
  testing_support::WriteAll(other, eicar);
  {
    const std::wstring old_base = BaseFolder();
    SetBaseFolder(program.folder.path());
    os::MakeFolders(ConfigFolder());
    // What the trusted-files page saved in the earlier run.
    basExcludeFiles::LoadUserExcludeList();
    ASSERT_TRUE(basExcludeFiles::AddUserExclude(trusted, -1));
    ASSERT_TRUE(basExcludeFiles::SaveUserExcludeList());
    auto& store = basSchedules::Schedules();
    store.Items.clear();
    ScheduleRecord scan;
    scan.Name = scan.Description = L"启动扫描";
    scan.Frequency = 3;
    scan.Task = 0;
    scan.Enabled = 1;
    scan.Targets = files;
    scan.FinishAction = 0;
    store.Items.push_back(scan);
    ASSERT_TRUE(basSchedules::SaveSchedules());
    basExcludeFiles::UserExcludeList().Assign({});
    SetBaseFolder(old_base);
  }
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HistoryEntryRecord entry;
  ASSERT_TRUE(main_program::WaitUntil([&] { return FinishedScan(program, entry); }, 600))
      << "no scan finished";
  main_program::CloseFirstUseWizard(run.pi.dwProcessId);
  std::wstring reported;
  for (const HistoryDetailRecord& d : entry.Details) reported += d.Path + L"\n";
  EXPECT_EQ(text::FindNoCase(reported, L"trusted.com"), std::wstring::npos) << text::ToUtf8(reported);
  EXPECT_NE(text::FindNoCase(reported, L"other.com"), std::wstring::npos) << text::ToUtf8(reported);
}

// The row of the list with a cell naming the file; -1 when none does.
int RowNaming(HWND list, const std::wstring& name) {
  for (int row = 0; row < main_program::ListCount(list); ++row)
    for (int column = 0; column < 15; ++column)
      if (text::FindNoCase(main_program::RemoteListText(list, row, column), name) != std::wstring::npos)
        return row;
  return -1;
}

bool RowTicked(HWND list, int row) {
  return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// Saves a scan shortcut of the user's over the targets into the copy's
// configuration folder, as the shortcuts page does.
bool SaveScanShortcut(const ProgramCopy& program, const std::wstring& name,
                      const std::wstring& targets) {
  const std::wstring old_base = BaseFolder();
  SetBaseFolder(program.folder.path());
  os::MakeFolders(ConfigFolder());
  basShortcuts::LoadShortcutList();
  ShortcutRecord mine;
  mine.Name = name;
  mine.ShortcutType = 7;
  mine.Targets = targets;
  mine.Description = L"扫描：" + targets;
  basShortcuts::AddShortcut(mine);
  const bool saved = basShortcuts::SaveShortcutList();
  basShortcuts::Shortcuts().Items.clear();
  SetBaseFolder(old_base);
  return saved;
}

// A file the user trusted stays trusted after the program starts again:
// the threat's row ticked and 信任 clicked on the scan's result, the
// program closed and started again, the same scan by clicks reports the
// other file beside it only.
TEST(OwnFilesProgram, AFileTrustedOnTheScanResultIsNotReportedAfterARestart) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  const std::wstring files = program.folder / L"user files";
  os::MakeFolders(files);
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  testing_support::WriteAll(files + L"\\trusted.com", eicar);
  testing_support::WriteAll(files + L"\\other.com", eicar);
  const std::wstring shortcut = L"我的文件";
  // The user's own scan shortcut over the folder.
  ASSERT_TRUE(SaveScanShortcut(program, shortcut, files));
  {
    RunningProgram run(program, L"");
    ASSERT_TRUE(run.started);
    const DWORD pid = run.pi.dwProcessId;
    HWND main = run.ShownMainWindow();
    ASSERT_NE(main, nullptr) << "the main window did not show";
    ASSERT_TRUE(ScanByClicks(program, main, pid, shortcut));
    HWND list = ThreatList(pid);
    ASSERT_NE(list, nullptr);
    int trusted = -1;
    ASSERT_TRUE(main_program::WaitUntil([&] {
      trusted = RowNaming(list, L"trusted.com");
      return trusted >= 0 && RowNaming(list, L"other.com") >= 0;
    }, 60)) << "the first scan did not list both files";
    // Only the trusted file's row ticked, by clicks on the tick boxes.
    for (int row = 0; row < main_program::ListCount(list); ++row) {
      if (RowTicked(list, row) == (row == trusted)) continue;
      const RECT icon = main_program::RemoteRect(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), RECT{LVIR_ICON, 0, 0, 0});
      const RECT bounds =
          main_program::RemoteRect(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), RECT{LVIR_BOUNDS, 0, 0, 0});
      xdo::Run(L"mousemove 0 0");
      ASSERT_TRUE(xdo::Click(list, (bounds.left + icon.left) / 2, (bounds.top + bounds.bottom) / 2));
      ASSERT_TRUE(main_program::WaitUntil([&] { return RowTicked(list, row) == (row == trusted); }, 30))
          << "the click on row " << row << "'s tick box did not change it";
    }
    // 信任 (添加勾选项目到信任区域): the left part of its drop-down button.
    HWND bar = nullptr;
    for (HWND w = list; w && !bar; w = GetParent(w)) bar = main_program::PageToolbar(w, 0, L"", 15);
    ASSERT_NE(bar, nullptr) << "no threat toolbar";
    const RECT button = main_program::RemoteRect(bar, TB_GETRECT, 15);
    ASSERT_LT(button.left, button.right);
    // The row's picture turns to the trusted one (after the ignored one the
    // action shows first): a click the display lost is given again, and said.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      if (attempt > 0) std::printf("信任 clicked again\n");
      xdo::Run(L"mousemove 0 0");
      ASSERT_TRUE(xdo::Click(bar, button.left + (button.right - button.left) / 3, (button.top + button.bottom) / 2));
      shown = main_program::WaitUntil(
          [&] { return main_program::RemoteListImage(list, trusted) == scan_result::kRowIconTrusted; }, 20);
    }
    ASSERT_TRUE(shown) << "信任 did not mark the row trusted";
    ASSERT_TRUE(main_program::Settled(main));
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(run.EndCode(60), 0) << "the program did not end cleanly";
  }
  {
    // The end kept the trusted file in the user's list.
    const std::wstring old_base = BaseFolder();
    SetBaseFolder(program.folder.path());
    basExcludeFiles::LoadUserExcludeList();
    const std::vector<std::wstring> kept = basExcludeFiles::UserExcludeList().Items();
    basExcludeFiles::UserExcludeList().Assign({});
    SetBaseFolder(old_base);
    std::wstring listed;
    for (const std::wstring& k : kept) listed += k + L"\n";
    ASSERT_NE(text::FindNoCase(listed, files + L"\\trusted.com"), std::wstring::npos)
        << "the trusted-files list kept: " << text::ToUtf8(listed);
  }
  RunningProgram again(program, L"");
  ASSERT_TRUE(again.started);
  const DWORD pid = again.pi.dwProcessId;
  HWND main = again.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show after the restart";
  ASSERT_TRUE(ScanByClicks(program, main, pid, shortcut));
  HWND list = ThreatList(pid);
  ASSERT_NE(list, nullptr);
  EXPECT_GE(RowNaming(list, L"other.com"), 0);
  EXPECT_EQ(RowNaming(list, L"trusted.com"), -1) << "the trusted file was reported after the restart";
  HistoryEntryRecord entry;
  ASSERT_TRUE(FinishedScan(program, entry));
  std::wstring reported;
  for (const HistoryDetailRecord& d : entry.Details) reported += d.Path + L"\n";
  EXPECT_EQ(text::FindNoCase(reported, L"trusted.com"), std::wstring::npos) << text::ToUtf8(reported);
  EXPECT_NE(text::FindNoCase(reported, L"other.com"), std::wstring::npos) << text::ToUtf8(reported);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(again.EndCode(60), 0);
}

// A threat dropped into the program's own folders is no blind spot: an EICAR
// file in the data folder, one in the configuration folder and one named
// like the program's files beside it are each found by a scan the user runs
// from the window (a scan shortcut over the program folder, by clicks) and by
// a "/Scan=" a second start hands to the running program.
TEST(OwnFilesProgram, AThreatDroppedIntoTheProgramsFoldersIsFoundByTheWindowAndAHandOver) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  std::wstring folder = program.folder.path();
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  const std::wstring dropped[] = {L"KorvantaData\\x.com", L"KorvantaConfig\\y.com",
                                  L"KorvantaSetup.com"};
  os::MakeFolders(program.folder / L"KorvantaData");
  os::MakeFolders(program.folder / L"KorvantaConfig");
  for (const std::wstring& name : dropped) testing_support::WriteAll(program.folder / name, eicar);
  const std::wstring shortcut = L"程序文件夹";
  ASSERT_TRUE(SaveScanShortcut(program, shortcut, folder));
  // Every dropped file among the paths a finished scan recorded; the names missing.
  const auto missing = [&](const HistoryEntryRecord& entry) {
    std::wstring reported, absent;
    for (const HistoryDetailRecord& d : entry.Details) reported += d.Path + L"\n";
    for (const std::wstring& name : dropped)
      if (text::FindNoCase(reported, program.folder / name) == std::wstring::npos)
        absent += name + L" ";
    return absent;
  };
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  const DWORD pid = run.pi.dwProcessId;
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(ScanByClicks(program, main, pid, shortcut));
  HistoryEntryRecord entry;
  int scans = 0;
  ASSERT_TRUE(FinishedScan(program, entry, &scans));
  EXPECT_EQ(missing(entry), L"") << "the scan from the window did not report them";
  HWND list = ThreatList(pid);
  ASSERT_NE(list, nullptr);
  for (const wchar_t* name : {L"x.com", L"y.com", L"KorvantaSetup.com"})
    EXPECT_GE(RowNaming(list, name), 0) << text::ToUtf8(name) << " is not on the result list";

  // A second start hands its "/Scan=" to the running program and ends. While
  // threats wait, the running program asks whether to give them up for a new
  // scan: Yes.
  RunningProgram second(program, L"/Scan=\"" + folder + L"\"");
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.EndCode(120), 0) << "the second start did not hand its line over";
  int now = 0;
  ULONGLONG clicked = 0;  // a click the display lost is given again after a while
  ASSERT_TRUE(main_program::WaitUntil(
      [&] {
        HWND box = main_program::ShownWindow(L"#32770", pid);
        if (box && GetTickCount64() - clicked > 3000 &&
            main_program::TextOf(GetDlgItem(box, 0xFFFF))
                    .rfind(L"发现本次扫描还有威胁没有处理", 0) == 0) {
          xdo::ClickCentre(GetDlgItem(box, IDYES));
          clicked = GetTickCount64();
        }
        return FinishedScan(program, entry, &now) && now > scans;
      },
      600))
      << "the handed-over scan did not finish";
  EXPECT_EQ(missing(entry), L"") << "the handed-over scan did not report them";
  CloseScanReport(main, pid);
  ASSERT_TRUE(main_program::Settled(main));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

}  // namespace
