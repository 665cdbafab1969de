// The platform headers need windows.h first.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include "foundation/program_folders.h"
#include "foundation/special_path.h"

namespace {

// Asks the shell directly, as an independent source for the expected folders. A failed lookup
// gives an empty text, which the callers can test for.
std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
  return buf;
}

std::wstring Slash(const std::wstring& f) { return f.empty() || f.back() == L'\\' ? f : f + L"\\"; }

// Fills the global SystemPaths from the running system before each test and restores the former
// values afterwards, since other tests in the process share them.
class SystemPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemPaths();
    basHelper2::InitSystemPaths();
  }
  void TearDown() override { SetSystemPaths(saved_); }
  SystemPathGlobals saved_;
};

TEST_F(SystemPathsTest, FoldersAndNamesAsTheSystemReportsThem) {
  const SystemPathGlobals& g = SystemPaths();
  wchar_t buf[MAX_PATH + 1] = {};
  GetWindowsDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(g.WindowsFolderNoSlash, buf);
  EXPECT_EQ(g.WindowsFolder, std::wstring(buf) + L"\\");
  GetSystemDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(g.SystemFolder, std::wstring(buf) + L"\\");
  GetTempPathW(MAX_PATH, buf);
  // GetTempPathW may answer with short 8.3 names, while the stored folder is in long form, so the
  // expected text is converted before comparing.
  wchar_t long_form[MAX_PATH + 1] = {};
  ASSERT_NE(GetLongPathNameW(buf, long_form, MAX_PATH), 0u);
  EXPECT_EQ(g.TempFolder, long_form);
  EXPECT_EQ(g.ProgramFilesFolder, Slash(ShellFolder(CSIDL_PROGRAM_FILES)));
  EXPECT_EQ(g.MyDocumentsFolder, Slash(ShellFolder(CSIDL_PERSONAL)));
  EXPECT_TRUE(g.IsWinNT);
  EXPECT_FALSE(g.IsWin9x);
  std::wstring profile = Slash(ShellFolder(CSIDL_PROFILE));
  EXPECT_EQ(g.ProfileFolder, profile);
  std::wstring root = profile.substr(0, profile.rfind(L'\\', profile.size() - 2) + 1);
  EXPECT_EQ(g.ProfilesRootFolder, root);
  EXPECT_EQ(g.DownloadedProgramFilesFolder, g.WindowsFolder + L"Downloaded Program Files\\");
  EXPECT_EQ(g.DownloadedInstallationsFolder, g.WindowsFolder + L"Downloaded Installations\\");
  DWORD n = MAX_PATH;
  GetUserNameW(buf, &n);
  EXPECT_EQ(g.LogonUserName, buf);
  // n is both input and output: GetUserNameW has overwritten it with a length, so the buffer size
  // must be set again before the next call.
  n = MAX_PATH;
  GetComputerNameW(buf, &n);
  EXPECT_EQ(g.LocalComputerName, buf);
}

TEST_F(SystemPathsTest, ShellTokensAreTheShellsFolders) {
  struct Case {
    const wchar_t* token;
    int csidl;
  } cases[] = {
      {L"{iecache}", CSIDL_INTERNET_CACHE},
      {L"{lappdata}", CSIDL_LOCAL_APPDATA},
      {L"{appdata}", CSIDL_COMMON_APPDATA},
      {L"{cappdata}", CSIDL_COMMON_APPDATA},
      {L"{uappdata}", CSIDL_APPDATA},
      {L"{commdata}", CSIDL_COMMON_APPDATA},
      {L"{cprograms}", CSIDL_COMMON_PROGRAMS},
      {L"{uprograms}", CSIDL_PROGRAMS},
      {L"{cstartup}", CSIDL_COMMON_STARTUP},
      {L"{ustartup}", CSIDL_STARTUP},
      {L"{cstartmenu}", CSIDL_COMMON_STARTMENU},
      {L"{ustartmenu}", CSIDL_STARTMENU},
      {L"{desktop}", CSIDL_DESKTOPDIRECTORY},
      {L"{udesktop}", CSIDL_DESKTOPDIRECTORY},
      {L"{cdesktop}", CSIDL_COMMON_DESKTOPDIRECTORY},
  };
  for (const auto& c : cases) {
    std::wstring expected = Slash(ShellFolder(c.csidl));
    // With an empty folder the token would only have to expand to nothing, and the comparison
    // below would prove little, so the test stops here.
    ASSERT_FALSE(expected.empty()) << c.token;
    EXPECT_EQ(basHelper2::ExpandPathPlaceholders(std::wstring(c.token) + L"x.lnk"),
              expected + L"x.lnk")
        << c.token;
  }
  const SystemPathGlobals& g = SystemPaths();
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{sysdrv}"), g.WindowsFolder.substr(0, 3));
  // Under Wine the Windows folder lies directly below the drive root.
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{SystemDriverRoot}"),
            g.WindowsFolder.substr(0, 3));
}

TEST(SpecialPath, FoldersWithoutTrailingBackslash) {
  cSpecialPath sp;
  // The shell's text is compared without Slash, because this class returns the folder as the shell
  // gives it, with no backslash added.
  EXPECT_EQ(sp.SpecialFolderLocation(CSIDL_WINDOWS), ShellFolder(CSIDL_WINDOWS));
  EXPECT_EQ(sp.SpecialFolderLocation(0x7F), L"");
  EXPECT_NE(sp.Allocator(), nullptr);
  EXPECT_EQ(sp.Allocator(), sp.Allocator());
  EXPECT_EQ(sp.PathFromPidl(nullptr), L"");
}

}  // namespace
