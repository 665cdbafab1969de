// The report-path guard against the real file system under Wine: a file of
// the program's folders is refused by whatever name reaches it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/full_path.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/headless_report.h"
#include "support/test_support.h"

namespace {

// The name Wine's Z: drive (the host's root) gives the file; empty off Wine.
std::wstring HostDriveName(const std::wstring& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!unix_name) return {};
  char* name = unix_name(path.c_str());
  if (!name) return {};
  std::wstring out = L"Z:" + text::FromUtf8(name);
  HeapFree(GetProcessHeap(), 0, name);
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  // Wine names the drive's folder by its link in the prefix ("dosdevices\c:").
  const std::wstring link = L"\\dosdevices\\c:\\";
  if (const size_t at = out.find(link); at != std::wstring::npos)
    out.replace(at, link.size(), L"\\drive_c\\");
  return out;
}

}  // namespace

// A hard link outside the program's folders to one of their files, or the
// same file reached through another drive, is that file: refused, unless it
// is an earlier report. A file that has a second name inside them is theirs
// too; any other file outside may be replaced.
TEST(HeadlessReportPathWin, AFileOfTheProgramIsRefusedByWhateverNameReachesIt) {
  testing_support::TempFolder base, elsewhere;
  SetBaseFolder(base.path());
  os::MakeFolders(ConfigFolder());
  os::MakeFolders(DataFolder());
  const std::wstring settings = ConfigFolder() + L"Korvanta.cfg";
  testing_support::WriteAll(settings, "[Korvanta]\r\n");
  testing_support::WriteAll(DataFolder() + L"KorvantaCore.kdb", "KDB");
  testing_support::WriteAll(ConfigFolder() + L"old scan.txt", "File:C:\\a.exe\r\n");
  testing_support::WriteAll(elsewhere / L"mine.txt", "anything");
  testing_support::WriteAll(elsewhere / L"other.txt", "anything");
  const struct {
    std::wstring link, file;
  } links[] = {
      {elsewhere / L"settings link.txt", settings},
      {elsewhere / L"database link.dat", DataFolder() + L"KorvantaCore.kdb"},
      {elsewhere / L"report link.txt", ConfigFolder() + L"old scan.txt"},
      {DataFolder() + L"kept.txt", elsewhere / L"mine.txt"},
  };
  for (const auto& l : links)
    ASSERT_TRUE(CreateHardLinkW(l.link.c_str(), l.file.c_str(), nullptr))
        << text::ToUtf8(l.link) << " " << GetLastError();
  struct Case {
    std::wstring path;
    bool refused;
  };
  std::vector<Case> cases = {
      {elsewhere / L"settings link.txt", true}, {elsewhere / L"database link.dat", true},
      {elsewhere / L"report link.txt", false},  {elsewhere / L"mine.txt", true},
      {elsewhere / L"other.txt", false},
  };
  const std::wstring host_name = HostDriveName(settings);
  if (!host_name.empty()) {
    cases.push_back({host_name, true});
    cases.push_back({HostDriveName(elsewhere / L"other.txt"), false});
  }
  for (const Case& c : cases) {
    const std::wstring refusal = basDefender::ReportPathRefusal(os::FullPath(c.path));
    EXPECT_EQ(!refusal.empty(), c.refused) << text::ToUtf8(c.path) << " " << text::ToUtf8(refusal);
  }
  EXPECT_EQ(testing_support::ReadAll(settings),
            std::vector<uint8_t>({'[', 'K', 'o', 'r', 'v', 'a', 'n', 't', 'a', ']', '\r', '\n'}));
  SetBaseFolder(L"");
}
