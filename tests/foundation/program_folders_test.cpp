/*
 * Checks how the program finds its own folder, falls back to the temporary folder when it cannot
 * write there, and expands tokens such as {win} in paths. The first tests work on real folders,
 * while those on PlaceholderTest swap the process-wide SystemPaths for fixed values and put the
 * old ones back. DataFolder and ConfigFolder follow from the base folder that InitBaseFolder sets.
 * That base folder is global as well, so the test that sets it clears it again.
 */
#include "foundation/program_folders.h"

#include <gtest/gtest.h>

#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

TEST(ProgramFolders, AppAndDataFolderTexts) {
  std::wstring app = basHelper2::GetAppFolder();
  std::wstring data = basHelper2::GetDataFolder();
  ASSERT_GE(app.size(), 2u);
  // The two differ only in the final backslash: the data folder has none, so code that appends a
  // file name to it must add one.
  EXPECT_EQ(app, data + L"\\");
  EXPECT_NE(data.back(), L'\\');
  EXPECT_EQ(basHelper2::GetWriteProbePath(), app + L"~tmp.~cfg");
  std::wstring program = os::ProgramFilePath();
  // The program path may come with forward slashes, so they are turned round before the prefix
  // check; rfind with position 0 matches only at the very start.
  for (auto& c : program)
    if (c == L'/') c = L'\\';
  EXPECT_EQ(program.rfind(app, 0), 0u) << program;
}

TEST(ProgramFolders, WritableFolderIsChosenAndNoProbeStays) {
  TempFolder dir;
  EXPECT_EQ(basHelper2::ChooseBaseFolder(dir.path()), dir.path());
  // Even when the folder is passed without its final backslash, the answer must carry one, because
  // callers append names to it directly.
  std::wstring no_slash = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_EQ(basHelper2::ChooseBaseFolder(no_slash), dir.path());
  // Nothing is left behind: neither the probe nor a temporary file of its save.
  EXPECT_FALSE(FileFuncs().DoesFileExist(dir / L"*"));
}

TEST(ProgramFolders, UnwritableFolderGivesTheTemporaryFolder) {
  std::wstring temp = FileFuncs().GetWindowsTempPath();
  TempFolder dir;
  // Three ways to be unusable: the parent folders do not exist, the file system refuses new files,
  // and no folder is given at all.
  const std::wstring unwritable[] = {
      dir / L"missing\\deeper\\",
      testing_support::FromHostPath("/proc/"),  // read-only even for the super-user
      L"",
  };
  for (const auto& f : unwritable) EXPECT_EQ(basHelper2::ChooseBaseFolder(f), temp) << f;
}

TEST(ProgramFolders, StartUpChoiceSetsTheThreeFolders) {
  basHelper2::InitBaseFolder();
  std::wstring app = basHelper2::GetAppFolder();  // the build folder is writable
  EXPECT_EQ(BaseFolder(), app);
  EXPECT_EQ(DataFolder(), app + L"KorvantaData\\");
  EXPECT_EQ(ConfigFolder(), app + L"KorvantaConfig\\");
  EXPECT_FALSE(os::FileExists(basHelper2::GetWriteProbePath()));
  // An empty base must give an empty data folder, not the bare relative name KorvantaData\. It
  // also resets the global for the tests that follow.
  SetBaseFolder(L"");
  EXPECT_EQ(DataFolder(), L"");
}

// Gives the tokens fixed folders, so that expected texts can be written out whatever machine runs
// the tests. SystemPaths is shared by the process, hence the copy taken in SetUp and restored in
// TearDown.
class PlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemPaths();
    SystemPathGlobals g;
    g.WindowsFolderNoSlash = L"C:\\Windows";
    g.WindowsFolder = L"C:\\Windows\\";
    g.SystemFolder = L"C:\\Windows\\system32\\";
    g.TempFolder = L"C:\\Temp\\";
    g.ProgramFilesFolder = L"C:\\Program Files\\";
    g.MyDocumentsFolder = L"C:\\Users\\u\\Documents\\";
    g.ProfileFolder = L"C:\\Users\\u\\";
    g.DownloadedProgramFilesFolder = L"C:\\Windows\\Downloaded Program Files\\";
    SetSystemPaths(g);
  }
  void TearDown() override { SetSystemPaths(saved_); }
  // Adds the backslash that an expanded token ends with, but leaves an empty answer empty, so a
  // folder the system does not have expands to nothing rather than to a lone backslash.
  static std::wstring Special(int csidl) {
    std::wstring f = basHelper2::SpecialFolder(csidl);
    return f.empty() || f.back() == L'\\' ? f : f + L"\\";
  }
  SystemPathGlobals saved_;
};

// Tokens for shell folders ask the system and not the fixture, so their expected texts are built
// with Special from the folder number. {appdata}, {cappdata} and {commdata} all give number 35,
// the folder common to all users; only {uappdata} gives the user's own, 26. {desktop} and
// {udesktop} likewise share 16.
TEST_F(PlaceholderTest, EveryTokenInTableOrder) {
  std::wstring app = basHelper2::GetAppFolder();
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"%AppPath%x.dat", app + L"x.dat"},
      {L"{SystemDriverRoot}boot.ini", L"C:\\boot.ini"},
      {L"{prg}a", L"C:\\Program Files\\a"},
      {L"{win}a", L"C:\\Windows\\a"},
      {L"{sys}drivers\\x.sys", L"C:\\Windows\\system32\\drivers\\x.sys"},
      {L"{sysdrv}x", L"C:\\x"},
      {L"{tmp}x", L"C:\\Temp\\x"},
      {L"{iecache}x", Special(32) + L"x"},
      {L"{lappdata}x", Special(28) + L"x"},
      {L"{appdata}x", Special(35) + L"x"},
      {L"{cappdata}x", Special(35) + L"x"},
      {L"{uappdata}x", Special(26) + L"x"},
      {L"{commdata}x", Special(35) + L"x"},
      {L"{cprograms}x", Special(23) + L"x"},
      {L"{uprograms}x", Special(2) + L"x"},
      {L"{cstartup}x", Special(24) + L"x"},
      {L"{ustartup}x", Special(7) + L"x"},
      {L"{cstartmenu}x", Special(22) + L"x"},
      {L"{ustartmenu}x", Special(11) + L"x"},
      {L"{desktop}x", Special(16) + L"x"},
      {L"{udesktop}x", Special(16) + L"x"},
      {L"{cdesktop}x", Special(25) + L"x"},
      {L"{downprg}x", L"C:\\Windows\\Downloaded Program Files\\x"},
      {L"{profile}x", L"C:\\Users\\u\\x"},
      {L"{mydoc}x", L"C:\\Users\\u\\Documents\\x"},
      {L"%SystemRoot%\\x", L"C:\\Windows\\x"},
      {L"%windir%\\x", L"C:\\Windows\\x"},
      // Exact case only; unknown tokens stay; every occurrence goes.
      {L"{WIN}x;%APPPATH%y;%SYSTEMROOT%", L"{WIN}x;%APPPATH%y;%SYSTEMROOT%"},
      {L"{nosuch}x", L"{nosuch}x"},
      {L"{win}a;{win}b;{sys}c", L"C:\\Windows\\a;C:\\Windows\\b;C:\\Windows\\system32\\c"},
      {L"no tokens at all", L"no tokens at all"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(basHelper2::ExpandPathPlaceholders(c.in), c.out) << c.in;
}

TEST_F(PlaceholderTest, MissingFoldersExpandToNothing) {
  SystemPathGlobals g = SystemPaths();
  g.WindowsFolder.clear();
  g.WindowsFolderNoSlash.clear();
  g.ProfileFolder.clear();
  SetSystemPaths(g);
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{win}x"), L"x");
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{SystemDriverRoot}x"), L"x");
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{sysdrv}x"), L"x");
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{profile}x"), L"x");
  // %windir% takes the folder without its backslash, so the one written in the input survives when
  // the folder is empty; {win} brings its own, and nothing is left of it.
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"%windir%\\x"), L"\\x");
  EXPECT_EQ(basHelper2::SpecialFolder(0x7F), L"");  // no such folder
}

// Tells two tokens apart that agree for C:\Windows: {SystemDriverRoot} is the parent of the
// Windows folder, here D:\OS\, while {sysdrv} is the drive root, D:\.
TEST_F(PlaceholderTest, WindowsInADeeperFolder) {
  SystemPathGlobals g = SystemPaths();
  g.WindowsFolder = L"D:\\OS\\Windows\\";
  SetSystemPaths(g);
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{SystemDriverRoot}"), L"D:\\OS\\");
  EXPECT_EQ(basHelper2::ExpandPathPlaceholders(L"{sysdrv}"), L"D:\\");
}

}  // namespace
