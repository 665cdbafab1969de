/*
 * Checks what start-up does with the program's folders and its table of system folders. The
 * fixture points the process-wide base folder at a temporary one, so InitDataFolders works only on
 * files the test has just laid out. The table test swaps the global system paths instead and
 * rebuilds the table after each swap.
 */
#include "startup/data_folders.h"

#include <gtest/gtest.h>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

namespace {

using testing_support::TempFolder;

class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base folder is global, so its old value is kept before it is replaced. TearDown restores
    // it while base_ still exists, since members are destroyed after TearDown.
    old_base_ = BaseFolder();
    SetBaseFolder(base_.path());
  }
  void TearDown() override { SetBaseFolder(old_base_); }
  static std::string Read(const std::wstring& path) {
    auto b = testing_support::ReadAll(path);
    return std::string(b.begin(), b.end());
  }
  TempFolder base_;
  std::wstring old_base_;
};

TEST_F(DataFolders, OlderFilesMoveIntoTheConfigFolderAndReplaceTheirNamesakes) {
  const std::wstring config = base_ / L"KorvantaConfig\\";
  FileFuncs().MakePath(config);
  // The counts differ, 9 here and 3 in the base folder, so reading 3 afterwards proves that the
  // older file won.
  testing_support::WriteAll(config + L"Korvanta.cfg", std::string("[Korvanta]\r\nUsageTimes=9\r\n"));
  testing_support::WriteAll(base_ / L"Korvanta.cfg", std::string("[Korvanta]\r\nUsageTimes=3\r\n"));
  testing_support::WriteAll(base_ / L"KorvantaHistory.dat", std::string("history"));
  const std::wstring log = FileFuncs().GetFileName(basCoreEngine::ErrorLogPath());
  testing_support::WriteAll(base_ / log, std::string("log"));
  testing_support::WriteAll(base_ / L"Unrelated.dat", std::string("stay"));

  basDefender::InitDataFolders();

  EXPECT_TRUE(FileFuncs().DoesFolderExist(base_ / L"KorvantaData\\"));
  EXPECT_EQ(Read(config + L"Korvanta.cfg"), "[Korvanta]\r\nUsageTimes=3\r\n");
  EXPECT_EQ(Read(config + L"KorvantaHistory.dat"), "history");
  EXPECT_EQ(Read(config + log), "log");
  for (const wchar_t* gone : {L"Korvanta.cfg", L"KorvantaHistory.dat"})
    EXPECT_FALSE(FileFuncs().DoesFileExist(base_ / gone)) << gone;
  EXPECT_FALSE(FileFuncs().DoesFileExist(base_ / log));
  EXPECT_TRUE(FileFuncs().DoesFileExist(base_ / L"Unrelated.dat"));
  // The base folder held no such file, so the move must not create one in its place.
  EXPECT_FALSE(FileFuncs().DoesFileExist(config + L"KorvantaQuarantines.dat"));

  // A second start finds nothing to move and changes nothing.
  basDefender::InitDataFolders();
  EXPECT_EQ(Read(config + L"KorvantaHistory.dat"), "history");
}

TEST_F(DataFolders, FailedMoveIsLoggedAndTheRestGoesOn) {
  const std::wstring config = base_ / L"KorvantaConfig\\";
  FileFuncs().MakePath(config);
  // A folder where the file should go: that one move fails.
  FileFuncs().MakePath(config + L"KorvantaExcludeList.dat\\");
  testing_support::WriteAll(base_ / L"KorvantaExcludeList.dat", std::string("x"));
  testing_support::WriteAll(base_ / L"KorvantaScan.cfg", std::string("[KorvantaScan]\r\n"));
  basDefender::InitDataFolders();
  // A failed move must leave its source where it was, or the content would be lost.
  EXPECT_TRUE(FileFuncs().DoesFileExist(base_ / L"KorvantaExcludeList.dat"));
  EXPECT_TRUE(FileFuncs().DoesFileExist(config + L"KorvantaScan.cfg"));
  EXPECT_FALSE(FileFuncs().DoesFileExist(base_ / L"KorvantaScan.cfg"));
}

TEST(SystemFolderTable, RowsFollowTheSystemFoldersAndMissingOnesStayEmpty) {
  SystemPathGlobals saved = SystemPaths();
  SystemPathGlobals p;
  p.WindowsFolder = L"C:\\Windows\\";
  p.TempFolder = L"C:\\Temp\\";
  SetSystemPaths(p);
  basDefender::BuildSystemFolderTable();
  const auto& t = basDefender::SystemFolders();
  EXPECT_EQ(t[1].Folder, L"C:\\Windows\\Temp");
  EXPECT_EQ(t[2].Folder, L"C:\\Windows\\Downloaded Program Files\\");
  EXPECT_EQ(t[3].Folder, L"C:\\Windows\\Installer\\");
  EXPECT_EQ(t[4].Folder, L"C:\\Windows\\Downloaded Installations\\");
  for (const auto& row : t) {
    // Most paths in p were left empty; joining a backslash to an empty folder would give this lone
    // "\".
    EXPECT_NE(row.Folder, L"\\");
    EXPECT_TRUE(row.Reserved1.empty() && row.Reserved2.empty());
  }
  // With every path empty, row 1 must become empty too, not a bare "Temp".
  SetSystemPaths(SystemPathGlobals{});
  basDefender::BuildSystemFolderTable();
  EXPECT_EQ(basDefender::SystemFolders()[1].Folder, L"");
  SetSystemPaths(saved);
}

}  // namespace
