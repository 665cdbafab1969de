// The exit's update steps with the real load pass over the test database: a
// harm-site list the update put in place reaches its cache, alone or with a
// rebuild asked; without either flag nothing is built; the threat caches are
// closed either way. And the steps whole: a running update window unloaded,
// the update's batch run (Wine's cmd), then the rebuild.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#define SCTEST_FIXTURE_DIR "windows"
#include "detection/database_load.h"
#include "detection/harm_sites.h"
#include "detection/threat_db_cache.h"
#include "foundation/md5.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "scanner/road_test_util.h"
#include "startup/settings_files.h"
#include "main_program_support.h"
#include "support/test_support.h"
#include "update/run_update.h"
#include "update/update_servers.h"
#include "windows/main/app_run_state.h"
#include "update/update_install.h"
#include "windows/main/main_shutdown.h"
#include "windows/main/main_shutdown_win.h"

namespace {

void WriteList(const std::wstring& text) {
  testing_support::WriteAll(basCoreEngine::GetHarmSiteListPath(), basCoreEngine::PackHarmSiteList(text));
}

TEST(MainShutdownRebuild, AHarmSiteListTheUpdateReplacedReachesItsCache) {
  struct Restore {
    ~Restore() {
      UpdateRebuildDBAtExit = false;
      UpdateHarmSitesReplaced = false;
      basCoreEngine::CloseHarmSiteCache();
    }
  } restore;
  struct Case {
    bool rebuild, harm_sites, new_list;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, false},
                        Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "rebuild " << c.rebuild << ", harm sites " << c.harm_sites);
    sctest::EngineFolder folder;
    sctest::CopyDatabase(DataFolder());
    // The running program's start: the cache compiled from the list then.
    WriteList(L"old.test\r\n");
    ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
    ASSERT_TRUE(basCoreEngine::IsHarmSite(L"http://old.test/"));
    // The update moved the new list into place and set its flags.
    WriteList(L"new.test\r\n");
    UpdateRebuildDBAtExit = c.rebuild;
    UpdateHarmSitesReplaced = c.harm_sites;
    MainShutdown::RebuildCachesAfterUpdate();
    EXPECT_FALSE(basCoreEngine::DBCachesOpen());
    // What the next start reads.
    basCoreEngine::LoadHarmSiteCache();
    EXPECT_EQ(basCoreEngine::IsHarmSite(L"http://new.test/"), c.new_list);
    EXPECT_EQ(basCoreEngine::IsHarmSite(L"http://old.test/"), !c.new_list);
    basCoreEngine::CloseHarmSiteCache();
  }
}

// An update window as the run holds it; the exit must unload it.
struct HeldUpdateWindow : basUpdate::IUpdateWindow {
  bool* unloaded;
  explicit HeldUpdateWindow(bool* u) : unloaded(u) {}
  bool Load(HWND) override { return true; }
  bool Loaded() const override { return !*unloaded; }
  void Unload() override { *unloaded = true; }
  void Show() override {}
  void CheckUpdates() override {}
  bool CheckRunning() override { return false; }
};

TEST(MainShutdownRebuild, TheExitUnloadsTheUpdateRunsItsBatchThenRebuilds) {
  sctest::EngineFolder folder;
  sctest::CopyDatabase(DataFolder());
  basDefender::OpenSettingsFiles();
  basHelper2::InitSystemPaths();  // the batch runs under the system's own interpreter
  const std::wstring app = basHelper2::GetAppFolder();
  const std::wstring batch = MainShutdown::UpdateBatchPath(app);
  const std::wstring marker = folder / L"batch ran.txt";
  struct Restore {
    std::wstring batch, marker;
    ~Restore() {
      UpdateRebuildDBAtExit = false;
      UpdateHarmSitesReplaced = false;
      AppRunState() = {};
      basUpdate::UpdateRunning = false;
      basUpdate::SetUpdateWindows({});
      basCoreEngine::CloseHarmSiteCache();
      DeleteFileW(batch.c_str());
      basUpdate::DropRunningBatchCopy();  // as the next start does
    }
  } restore{batch, marker};
  WriteList(L"old.test\r\n");
  ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
  ASSERT_TRUE(basCoreEngine::IsHarmSite(L"http://old.test/"));
  // The update's run: its window still loaded, the new list moved into place,
  // the program's batch written with its digest kept.
  bool unloaded = false;
  basUpdate::SetUpdateWindows({[&] { return std::make_unique<HeldUpdateWindow>(&unloaded); }, {}});
  ASSERT_TRUE(basUpdate::RunUpdate(true));
  WriteList(L"new.test\r\n");
  UpdateHarmSitesReplaced = true;
  const std::string text = "@echo off\r\necho ran>\"" + text::ToAnsi(marker) + "\"\r\n";
  testing_support::WriteAll(batch, text);
  basDefender::WriteText(basUpdate::kBatchDigestKey, hashing::Md5Hex(text.data(), text.size()));
  ASSERT_TRUE(basUpdate::IsOwnUpdateBatch(batch));
  AppRunState().ProgramUpdatePending = true;

  MainShutdown::FinishUpdateAtExit(nullptr);

  EXPECT_TRUE(unloaded) << "the update window stayed";
  EXPECT_EQ(basUpdate::UpdateWindow(), nullptr);
  EXPECT_FALSE(basUpdate::UpdateRunning);
  EXPECT_TRUE(main_program::WaitUntil([&] { return testing_support::ReadAll(marker).size() >= 3; }, 60))
      << "the batch did not run";
  EXPECT_FALSE(os::FileExists(batch)) << "the batch stays to run again";
  EXPECT_FALSE(basCoreEngine::DBCachesOpen());
  basCoreEngine::LoadHarmSiteCache();
  EXPECT_TRUE(basCoreEngine::IsHarmSite(L"http://new.test/"));
  EXPECT_FALSE(basCoreEngine::IsHarmSite(L"http://old.test/"));
}

}  // namespace
