// The real Korvanta.exe's scan of every fixed drive (所有硬盘, chosen on the
// system-scan page's 快捷方式 tab and started with 扫描, by clicks) reaches
// the user's own folders: an EICAR test file saved in Documents and one saved
// on the Desktop before the program started are both found. Under Wine those
// folders are links to the home folder, which a walk of C: passes through
// (in the test prefixes both lead to the same folder, which the walk enters
// once, through either link: a file counts as found when a reported path is
// that file).
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "actions/history_store.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "program_scan_clicks.h"
#include "support/test_support.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path))) return L"";
  return std::wstring(path) + L"\\";
}

// The file's or folder's volume and number; false when it cannot be opened.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool read = GetFileInformationByHandle(h, &info) != FALSE;
  CloseHandle(h);
  return read;
}
// The same name in the same folder (the file itself may be gone, taken by
// the scan's action).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  const size_t ai = a.rfind(L'\\'), bi = b.rfind(L'\\');
  if (ai == std::wstring::npos || bi == std::wstring::npos ||
      text::FindNoCase(a.substr(ai), b.substr(bi)) != 0 || a.size() - ai != b.size() - bi)
    return false;
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return FileIdentity(a.substr(0, ai + 1), x) && FileIdentity(b.substr(0, bi + 1), y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

TEST(FullScanProgram, AllDrivesFindsTheThreatsInDocumentsAndOnTheDesktop) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  // Saved before the start: real-time protection takes only what changes
  // while it runs, so the scan finds them where they were saved.
  const std::string eicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  const std::wstring tag = L"kvfullscan" + std::to_wstring(GetCurrentProcessId());
  std::vector<std::wstring> saved;
  const struct {
    int csidl;
    const wchar_t* name;
  } places[] = {{CSIDL_PERSONAL, L"-documents.com"}, {CSIDL_DESKTOPDIRECTORY, L"-desktop.com"}};
  for (const auto& place : places) {
    const std::wstring folder = ShellFolder(place.csidl);
    ASSERT_FALSE(folder.empty()) << place.csidl;
    saved.push_back(folder + tag + place.name);
    testing_support::WriteAll(saved.back(), eicar);
  }
  struct Remove {
    const std::vector<std::wstring>& files;
    ~Remove() {
      for (const std::wstring& f : files) DeleteFileW(f.c_str());
    }
  } remove{saved};

  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30));
  ASSERT_TRUE(program_scans::ScanByClicks(program, main, run.pi.dwProcessId, L"所有硬盘"));
  HistoryEntryRecord entry;
  ASSERT_TRUE(program_scans::FinishedScan(program, entry));
  EXPECT_EQ(text::ToUtf8(entry.Title), text::ToUtf8(L"扫描结束:所有硬盘"));
  std::wstring reported;
  for (const HistoryDetailRecord& d : entry.Details) reported += d.Path + L"\n";
  for (const std::wstring& file : saved) {
    bool found = false;
    for (const HistoryDetailRecord& d : entry.Details) found = found || SameFile(d.Path, file);
    EXPECT_TRUE(found) << text::ToUtf8(file) << " was not found; the scan of "
                       << entry.ScannedFiles << " files reported:\n"
                       << text::ToUtf8(reported);
  }
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0);
}

}  // namespace
