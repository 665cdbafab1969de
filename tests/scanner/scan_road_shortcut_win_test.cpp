// Shortcuts on the road with the shell's own link object: a link saved through
// IShellLink is resolved by the scanner's built-in resolver and its target
// scanned under the "->" display path.
#include <windows.h>
// (needs windows.h first)
#include <shlobj.h>

#include <thread>

#include "foundation/win_handles.h"
#include "scanner_fixture.h"
#include "scanner/road/threat_scanner.h"

namespace {

// Saves a shortcut to target with the shell's link class (a target that is
// not there is stored too: the shell answers S_FALSE then).
void SaveShortcut(const std::wstring& link, const std::wstring& target) {
  win::ComPtr<IShellLinkW> shell_link;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             shell_link.put_void()),
            S_OK);
  ASSERT_TRUE(SUCCEEDED(shell_link->SetPath(target.c_str())));
  win::ComPtr<IPersistFile> file;
  ASSERT_EQ(shell_link->QueryInterface(IID_IPersistFile, file.put_void()), S_OK);
  ASSERT_EQ(file->Save(link.c_str(), TRUE), S_OK);
}

TEST(ScanRoadShortcutWinTest, ShellShortcutIsFollowed) {
  win::ComInit com;
  sctest::EngineFolder folder;
  ASSERT_TRUE(sctest::LoadTestDatabase());
  const std::wstring evil = folder / L"evil.exe", clean = folder / L"clean.exe";
  sctest::CopyFile(sctest::FixtureFile(L"scanner_files\\evil.exe"), evil);
  sctest::CopyFile(sctest::FixtureFile(L"scanner_files\\clean.exe"), clean);
  const std::wstring link = folder / L"快捷方式.lnk", clean_link = folder / L"clean.lnk";
  SaveShortcut(link, evil);
  SaveShortcut(clean_link, clean);

  cThreatScanner scanner;
  ThreatScanResult r;
  // Shortcuts off: the link file itself is all there is.
  std::wstring file = link;
  EXPECT_FALSE(scanner.ScanThreat2(file, L"", r, false));
  EXPECT_EQ(r.udeFileType, kFileTypeShortcut);
  EXPECT_EQ(file, link);

  scanner.SetIncludeShortcut(true);
  ASSERT_TRUE(scanner.ScanThreat2(file, L"", r, false));
  EXPECT_TRUE(text::EqualsNoCase(file, evil)) << text::ToUtf8(file);
  EXPECT_EQ(r.strFullPathInfo, link + L"->" + link);
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
  EXPECT_EQ(r.udeFileType, 2);

  // A clean target: no threat, and the caller's path is the target's.
  file = clean_link;
  EXPECT_FALSE(scanner.ScanThreat2(file, L"", r, false));
  EXPECT_TRUE(text::EqualsNoCase(file, clean)) << text::ToUtf8(file);
  EXPECT_EQ(r.strThreat, L"");
}

// The scanner takes a shortcut's target as stored: a target that moved is
// not searched for (a file of its name elsewhere is not taken), a network
// target is not asked after, and the shortcut file is left as it was.
TEST(ScanRoadShortcutWinTest, StoredTargetIsTakenWithoutASearch) {
  win::ComInit com;
  sctest::EngineFolder folder;
  ASSERT_TRUE(sctest::LoadTestDatabase());
  const std::wstring gone = folder / L"已移走.exe", moved = folder / L"sub\\已移走.exe";
  sctest::CopyFile(sctest::FixtureFile(L"scanner_files\\evil.exe"), gone);
  const std::wstring link = folder / L"gone.lnk", unc_link = folder / L"share.lnk";
  SaveShortcut(link, gone);
  ASSERT_TRUE(os::MakeFolders(folder / L"sub\\"));
  ASSERT_TRUE(MoveFileW(gone.c_str(), moved.c_str()));
  const std::wstring unc = L"\\\\nohost.invalid\\share\\tool.exe";
  SaveShortcut(unc_link, unc);
  const std::vector<uint8_t> before = testing_support::ReadAll(link);

  auto resolve = scanner_platform::MakeShortcutResolver();
  std::wstring target;
  ASSERT_TRUE(resolve(link, target));
  EXPECT_TRUE(text::EqualsNoCase(target, gone)) << text::ToUtf8(target);
  ASSERT_TRUE(resolve(unc_link, target));
  EXPECT_TRUE(text::EqualsNoCase(target, unc)) << text::ToUtf8(target);
  // A file that is no shortcut, after good ones, gives no target.
  target.clear();
  EXPECT_FALSE(resolve(moved, target));
  EXPECT_EQ(target, L"");

  // On the road: the missing target is what the scan looked at, and the
  // evil file that moved away is not found through the shortcut.
  cThreatScanner scanner;
  scanner.SetIncludeShortcut(true);
  ThreatScanResult r;
  std::wstring file = link;
  EXPECT_FALSE(scanner.ScanThreat2(file, L"", r, false));
  EXPECT_TRUE(text::EqualsNoCase(file, gone)) << text::ToUtf8(file);
  EXPECT_EQ(r.strThreat, L"");
  EXPECT_EQ(testing_support::ReadAll(link), before);
}

// A scanner on a thread that never entered COM (a worker of the headless
// scan) follows the shortcut as the window thread's does.
TEST(ScanRoadShortcutWinTest, FollowedOnAThreadWithoutCOM) {
  sctest::EngineFolder folder;
  ASSERT_TRUE(sctest::LoadTestDatabase());
  const std::wstring evil = folder / L"evil.exe", link = folder / L"evil.lnk";
  sctest::CopyFile(sctest::FixtureFile(L"scanner_files\\evil.exe"), evil);
  {
    win::ComInit com;
    SaveShortcut(link, evil);
  }
  std::wstring file = link;
  ThreatScanResult r;
  bool found = false;
  std::thread([&] {
    cThreatScanner scanner;
    scanner.SetIncludeShortcut(true);
    found = scanner.ScanThreat2(file, L"", r, false);
  }).join();
  EXPECT_TRUE(found);
  EXPECT_TRUE(text::EqualsNoCase(file, evil)) << text::ToUtf8(file);
  EXPECT_EQ(r.strThreat, L"Test.MD5.Evil");
}

}  // namespace
