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
#include "foundation/text_codec.h"
#include "scanner/road_test_util.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "main_program_support.h"
#include "support/test_support.h"
#include "update/run_update.h"
#include "update/update_server_check.h"
#include "update/update_servers.h"
#include "windows/main/app_run_state.h"
#include "update/update_install.h"
#include "update/update_rules.h"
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
  // A rebuild's load compiles a list written after its cache, flag or not.
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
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

// A view of the update run that shows nothing.
struct QuietView : UpdateCheckView {
  void AddLog(const std::wstring&, int32_t) override {}
  void ShowMessage(const std::wstring&, int32_t, int32_t) override {}
  bool Ask(const std::wstring&) override { return true; }
  void Pump() override {}
  void SetBusy(bool) override {}
  void FlashTaskbar() override {}
  void ShowStartTime() override {}
  bool DetectVersion(int32_t&) override { return false; }
  void DoUpdate() override {}
  void CloseWindow() override {}
};

// A harm-site list an update put in place while the rest waits for the next
// restart: nothing of this run compiles it, and the next start's load does,
// although the list came out of its archive with a time long before the
// cache was made.
TEST(MainShutdownRebuild, AHarmSiteListLeftForTheNextRestartReachesItsCache) {
  sctest::EngineFolder folder;
  sctest::CopyDatabase(DataFolder());
  basDefender::OpenSettingsFiles();
  const GeneralSettings saved = basDefender::Settings();
  const std::wstring app = basHelper2::GetAppFolder();
  struct Restore {
    GeneralSettings settings;
    std::wstring app;
    ~Restore() {
      basDefender::Settings() = settings;
      UpdateApplyPending = false;
      UpdateHarmSitesReplaced = false;
      basCoreEngine::CloseHarmSiteCache();
      DeleteFileW((app + L"~KorvantaUpdate.bat").c_str());
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                        0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, basUpdate::kRunOnceValue);
        RegCloseKey(key);
      }
    }
  } restore{saved, app};
  WriteList(L"old.test\r\n");
  ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
  ASSERT_TRUE(basCoreEngine::IsHarmSite(L"http://old.test/"));

  // The list as the package's unpacking left it: its entry's time of 2001.
  const std::wstring unpacked = folder / L"unpacked\\KorvantaCore.khs";
  os::MakeFolders(folder / L"unpacked\\");
  testing_support::WriteAll(unpacked, basCoreEngine::PackHarmSiteList(L"new.test\r\n"));
  {
    HANDLE file = CreateFileW(unpacked.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME old{2001, 1, 1, 1, 0, 0, 0, 0};
    FILETIME when;
    SystemTimeToFileTime(&old, &when);
    SetFileTime(file, nullptr, nullptr, &when);
    CloseHandle(file);
  }
  // The information file names its place in the data folder.
  const std::wstring info = folder / L"KorvantaUpdateInfo.cfg";
  testing_support::WriteAll(
      info, text::ToAnsi(L"[Update3]\r\nPackageCount=1\r\nPackage1Title=站点\r\nPackage1Tag=KorvantaCore\r\n"
                         L"Package1Version=9.0\r\nPackage1FileCount=1\r\nPackage1File1Source=KorvantaCore.khs\r\n"
                         L"Package1File1Destination=" + DataFolder() + L"KorvantaCore.khs\r\n"));
  QuietView view;
  cUpdateCheck check(view);
  cUpdateServer server;
  server.strConfig = info;
  check.Servers() = {server};
  check.SelectedServer = 1;
  cUpdateFlow flow(view, check);
  int32_t count = 0;
  ASSERT_TRUE(flow.DetectVersion(count));
  flow.m_strUnpackedFiles = {unpacked};
  basDefender::Settings().UpdateFinishOvewriteNextReboot = true;
  UpdateApplyPending = true;
  flow.Unload(0);
  ASSERT_FALSE(flow.sent.empty());
  EXPECT_EQ(flow.sent.back(), L"A:FINISH:3");
  EXPECT_EQ(testing_support::ReadAll(basCoreEngine::GetHarmSiteListPath()),
            basCoreEngine::PackHarmSiteList(L"new.test\r\n"))
      << "the list was not put in place";

  // The next start: a process of its own, none of this run's flags.
  UpdateHarmSitesReplaced = false;
  basCoreEngine::CloseHarmSiteCache();
  ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
  EXPECT_TRUE(basCoreEngine::IsHarmSite(L"http://new.test/"));
  EXPECT_FALSE(basCoreEngine::IsHarmSite(L"http://old.test/"));
}

}  // namespace
