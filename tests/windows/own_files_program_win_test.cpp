// The real Korvanta.exe never reports its own files: a scan at start over
// memory (the program and its protection server run), the registry (the
// server's registration, the autostarts) and the program folder itself
// (the programs, the databases) lists none of them, neither in the
// system-scan page's list nor in the history.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <string>
#include <vector>

#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/schedule_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "support/test_support.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;

// The latest finished scan ("扫描结束:...") of the copy's history, read by the
// store's own record readers; false while there is none.
bool FinishedScan(const ProgramCopy& program, HistoryEntryRecord& found) {
  std::vector<uint8_t> history;
  try {
    history = testing_support::ReadAll(program.folder / L"KorvantaConfig\\KorvantaHistories.dat");
  } catch (const std::exception&) {
    return false;  // not written yet, or being written
  }
  if (history.empty()) return false;
  RecordReader r(ByteView(history.data(), history.size()));
  HistoryFileHeader header;
  if (!basHistories::ReadHistoryHeader(r, header)) return false;
  bool any = false;
  for (int32_t i = 0; i < header.EntryCount && i < static_cast<int32_t>(header.Index.size()); ++i) {
    RecordReader at(ByteView(history.data(), history.size()), header.Index[static_cast<size_t>(i)].Offset);
    HistoryEntryRecord entry;
    if (basHistories::ReadHistoryEntry(at, entry) && entry.Kind == 0 &&
        entry.Title.rfind(L"扫描结束", 0) == 0) {
      found = entry;
      any = true;
    }
  }
  return any;
}

// The rows of the system-scan page's threat list (its fifteen columns tell
// it from the statistics and the log); -1 when the page has none.
int ThreatRows(DWORD pid) {
  for (HWND page = FindWindowExW(nullptr, nullptr, L"KorvantaSystemScanPage", nullptr); page;
       page = FindWindowExW(nullptr, page, L"KorvantaSystemScanPage", nullptr)) {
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
    if (list) return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  }
  return -1;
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

}  // namespace
