#include "startup/general_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "actions/exclusions.h"
#include "actions/store_environment.h"
#include "detection/scan_presets.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/store_files.h"
#include "settings_env.h"
#include "startup/scan_settings_store.h"

namespace {

using basDefender::ReadGeneralSettings;
using basDefender::Settings;

basDefender::GeneralSettingsServices Services(int* shortcuts = nullptr) {
  basDefender::GeneralSettingsServices s;
  s.VersionText = L"1.2.3";
  s.CreateShortcuts = [shortcuts] {
    if (shortcuts) ++*shortcuts;
    return true;
  };
  return s;
}

TEST(GeneralSettings, FirstStartWritesCountVersionPresetsLevelsAndFolders) {
  SettingsEnv env;
  int shortcuts = 0;
  ReadGeneralSettings(Services(&shortcuts));
  EXPECT_EQ(env.Key(L"UsageTimes"), L"1");
  EXPECT_EQ(env.Key(L"MainVersion"), L"1.2.3");
  EXPECT_EQ(env.Key(L"CreatedShortcut"), L"1");
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(env.Key(L"SystemScanStrategyLevel"), L"2");
  EXPECT_EQ(env.Key(L"RealtimeShieldStrategyLevel"), L"2");
  // Every level of both methods holds its preset.
  for (int32_t method = 0; method <= 1; ++method)
    for (int32_t level = 1; level <= 4; ++level) {
      ScanSettingsRecord preset, stored;
      basCoreEngine::ApplyScanLevelPreset(preset, method, level);
      basDefender::ReadScanSettings(stored, level, method);
      // Level 1's depth of 0 lies outside the range a read accepts.
      EXPECT_EQ(DifferingFields(preset, stored), level == 1 ? L"MaxPackageDepth " : L"")
          << method << level;
    }
  EXPECT_EQ(env.Key(L"RealtimeShield.3.FoundAction"), L"3");
  EXPECT_EQ(env.Key(L"SystemScan.3.IgnoreCorruptedFile.1"), L"1");
  EXPECT_EQ(env.Key(L"ThreatUnifiedTypesVersion"), L"1");
  EXPECT_EQ(env.Key(L"SystemScan.3.FoundAction"), L"0");
  EXPECT_TRUE(FileFuncs().DoesFolderExist(BaseFolder() + L"Submit\\"));
  EXPECT_TRUE(FileFuncs().DoesFolderExist(BaseFolder() + L"Quarantine\\"));
  EXPECT_EQ(Settings().QuarantinePath, BaseFolder() + L"Quarantine\\");
  EXPECT_EQ(Settings().RegistryBackupPath, basHelper2::GetAppFolder() + L"RegistryBackup\\");
  // Keys found absent stay absent until a save.
  EXPECT_EQ(env.Key(L"SystemLogMax"), L"<absent>");

  // Second start: count goes on, the version and the shortcuts are left alone,
  // a level the user changed stays.
  env.SetKey(L"MainVersion", L"0.9");
  env.SetKey(L"SystemScan.2.Recursive", L"0");
  ReadGeneralSettings(Services(&shortcuts));
  EXPECT_EQ(env.Key(L"UsageTimes"), L"2");
  EXPECT_EQ(env.Key(L"MainVersion"), L"0.9");
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(env.Key(L"SystemScan.2.Recursive"), L"0");
}

TEST(GeneralSettings, RangesAndFallBacksAndSwitchTexts) {
  SettingsEnv env;
  env.WriteFile(
      "ScanProgressMode=7\r\nSystemLogMax=-3\r\nUpdateExpireDays=365\r\nSystemScanLogMax=2000\r\n"
      "SaveScanResults=01\r\nContineAtError=1.0\r\nRememberLastFile=yes\r\n"
      "ShowNotifications=\r\nRememberListviewColumns=2\r\nSystemScanStrategyLevel=1\r\n"
      "RealtimeShieldStrategyLevel=4\r\nCustomFolderIcon=1\r\nUsageTimes=2147483647\r\n");
  ReadGeneralSettings(Services());
  const GeneralSettings& s = Settings();
  EXPECT_EQ(s.ScanProgressMode, 1);
  EXPECT_EQ(s.SystemLogMax, 500);
  EXPECT_EQ(s.UpdateExpireDays, 5);
  EXPECT_EQ(s.SystemScanLogMax, 2000);
  EXPECT_TRUE(s.SaveScanResults);
  EXPECT_TRUE(s.ContineAtError);
  EXPECT_FALSE(s.RememberLastFile);
  EXPECT_FALSE(s.ShowNotifications);
  EXPECT_FALSE(s.RememberListviewColumns);
  EXPECT_EQ(s.UsageTimes, 2147483647);
  // Out-of-range numbers are put right in memory only, the levels in the file too.
  EXPECT_EQ(env.Key(L"ScanProgressMode"), L"7");
  EXPECT_EQ(s.SystemScanStrategyLevel, 2);
  EXPECT_EQ(env.Key(L"SystemScanStrategyLevel"), L"2");
  EXPECT_EQ(s.RealtimeShieldStrategyLevel, 4);
  EXPECT_EQ(env.Key(L"CustomFolderIcon"), L"0");
  // A level already stored does not bring the presets back.
  EXPECT_EQ(env.Key(L"SystemScan.1.Recursive"), L"<absent>");
}

// The two update switches are turned off once; a marker that is not a number
// reads as 0 and never stops start-up.
TEST(GeneralSettings, UpdateSwitchMigrationsRunOnceAndReadMarkersLeniently) {
  struct Case {
    const char* marker;  // nullptr: no marker key
    bool migrates;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {"abc", true}, {"0", true},
                        {"1", false},     {"2", false}, {"1x", false}};
  for (const char* sw : {"UpdateCheckServerSpeed", "UpdateFinishOvewriteNextReboot"}) {
    for (const Case& c : cases) {
      SettingsEnv env;
      // Levels present: no presets to write, which keeps the cases quick.
      std::string lines = std::string(sw) +
                          "=1\r\nSystemScanStrategyLevel=2\r\nRealtimeShieldStrategyLevel=2\r\n";
      if (c.marker) lines += std::string(sw) + "Version=" + c.marker + "\r\n";
      env.WriteFile(lines);
      ReadGeneralSettings(Services());
      const std::wstring key(sw, sw + std::strlen(sw));
      const bool on = key == L"UpdateCheckServerSpeed" ? Settings().UpdateCheckServerSpeed
                                                       : Settings().UpdateFinishOvewriteNextReboot;
      EXPECT_EQ(on, !c.migrates) << sw << " " << (c.marker ? c.marker : "-");
      EXPECT_EQ(env.Key(key), c.migrates ? L"0" : L"1") << sw;
      if (c.migrates) {
        EXPECT_EQ(env.Key(key + L"Version"), L"1");
      }
      // The user turns it back on: it stays on.
      env.SetKey(key, L"1");
      ReadGeneralSettings(Services());
      EXPECT_EQ(env.Key(key), L"1") << sw;
    }
  }
}

TEST(GeneralSettings, SavedFoldersAndSwitchesSurviveARestart) {
  SettingsEnv env;
  ReadGeneralSettings(Services());
  Settings().RegistryBackupPath = env.dir() / L"Backups\\";
  Settings().ShowNotifications = false;
  Settings().SystemLogMax = 0;
  basDefender::SaveGeneralSettings();
  Settings() = GeneralSettings{};
  ReadGeneralSettings(Services());
  EXPECT_EQ(Settings().RegistryBackupPath, env.dir() / L"Backups\\");
  EXPECT_TRUE(FileFuncs().DoesFolderExist(env.dir() / L"Backups\\"));
  EXPECT_FALSE(Settings().ShowNotifications);
  EXPECT_EQ(Settings().SystemLogMax, 0);
  EXPECT_EQ(env.Key(L"ShowNotifications"), L"0");
}

// A settings file far larger than any real one is set aside whole as ".bad"
// and the defaults stand; a real-sized file stays, and its keys are read.
TEST(GeneralSettings, AnOversizedSettingsFileIsSetAsideAndTheDefaultsStand) {
  SettingsEnv env;
  const std::string real = "[Korvanta]\r\nSystemLogMax=77\r\n" + std::string(64 * 1024, ';');
  const std::string garbage =
      "[Korvanta]\r\nSystemLogMax=77\r\n" + std::string(1024 * 1024, 'x');
  basStoreFiles::TakeNotices();
  testing_support::WriteAll(env.file(), garbage);
  basDefender::OpenSettingsFiles();
  EXPECT_EQ(testing_support::ReadAll(env.file() + L".bad").size(), garbage.size());
  EXPECT_FALSE(os::FileExists(env.file()));
  EXPECT_EQ(basStoreFiles::TakeNotices().size(), 1u);
  Settings() = GeneralSettings{};
  ReadGeneralSettings(Services());
  EXPECT_EQ(Settings().SystemLogMax, 500);

  os::RemoveFile(env.file() + L".bad");
  testing_support::WriteAll(env.file(), real);
  basDefender::OpenSettingsFiles();
  EXPECT_FALSE(os::FileExists(env.file() + L".bad"));
  Settings() = GeneralSettings{};
  ReadGeneralSettings(Services());
  EXPECT_EQ(Settings().SystemLogMax, 77);
}

// Start-up points the user stores at the settings and the system folders:
// the history cap follows "SystemLogMax", built-in exclusion 18 "TempPath".
TEST(GeneralSettings, UserStoresFollowTheSettingsAndSystemFolders) {
  SettingsEnv env;
  env.WriteFile("SystemLogMax=7\r\nTempPath=D:\\Scratch\\KTU\\\r\n");
  ReadGeneralSettings(Services());
  const SystemPathGlobals saved = SystemPaths();
  SystemPathGlobals paths = saved;
  paths.WindowsFolder = L"C:\\WinTest\\";
  paths.SystemFolder = L"C:\\WinTest\\system32\\";
  paths.LogonUserName = L"李四";
  SetSystemPaths(paths);
  basDefender::ConnectUserStores();
  EXPECT_EQ(basStoreEnvironment::UserStoreSettings().SystemLogMax(), 7);
  EXPECT_EQ(basStoreEnvironment::UserStoreSettings().TempPath(), L"D:\\Scratch\\KTU\\");
  const auto folders = basStoreEnvironment::CurrentSystemFolders();
  EXPECT_EQ(folders.Windows, L"C:\\WinTest\\");
  EXPECT_EQ(folders.System, L"C:\\WinTest\\system32\\");
  EXPECT_EQ(folders.UserName, L"李四");
  EXPECT_EQ(folders.Program, basHelper2::GetDataFolder());
  const auto builtIn = basExcludeFiles::BuildDefaultCoreExcludeList();
  EXPECT_NE(std::find(builtIn.begin(), builtIn.end(), L"D:\\Scratch\\KTU\\"), builtIn.end());
  ASSERT_FALSE(builtIn.empty());
  EXPECT_EQ(builtIn[0], L"C:\\WinTest\\Driver Cache\\i386\\driver.cab");
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
  SetSystemPaths(saved);
}

}  // namespace
