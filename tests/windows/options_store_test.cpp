// The options page's save steps apart from the windows: what a level change
// stores and applies, what the protection options store and which
// protection calls follow.
#include "windows/options/options_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_env.h"

namespace {

options_store::OptionsCalls Recorder(std::vector<std::wstring>& calls) {
  options_store::OptionsCalls c;
  c.SystemScanUpdateScanner = [&] { calls.push_back(L"frmSystemScan.UpdateScanner"); };
  c.ShieldUpdateScanner = [&] { calls.push_back(L"frmShield.UpdateScanner"); };
  c.StartMonitorEx = [&] { calls.push_back(L"frmShield.StartMonitorEx"); };
  c.StopMonitorEx = [&] { calls.push_back(L"frmShield.StopMonitorEx"); };
  c.SetShieldInfo = [&] { calls.push_back(L"frmShield.SetShieldInfo"); };
  c.RestartRunningMonitor = [&] { calls.push_back(L"frmShield.RestartRunningMonitor"); };
  return c;
}

class OptionsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_settings_ = basDefender::Settings();
    kept_system_ = basDefender::SystemScanSettings();
    kept_realtime_ = basDefender::RealtimeShieldSettings();
    kept_options_ = basDefender::RealtimeShieldOptions();
  }
  void TearDown() override {
    basDefender::Settings() = kept_settings_;
    basDefender::SystemScanSettings() = kept_system_;
    basDefender::RealtimeShieldSettings() = kept_realtime_;
    basDefender::RealtimeShieldOptions() = kept_options_;
  }
  SettingsEnv env_;
  std::vector<std::wstring> calls_;

 private:
  GeneralSettings kept_settings_;
  ScanSettingsRecord kept_system_, kept_realtime_;
  RealtimeShieldOptionsRecord kept_options_;
};

// Moving the slider from 2 to 3 stores and applies level 3's own settings:
// its stored keys, and its preset where none is stored.
TEST_F(OptionsStoreTest, ALevelChangeAppliesTheChosenLevelsStoredSettings) {
  env_.WriteFile(
      "SystemScanStrategyLevel=2\r\nSystemScan.3.Recursive=0\r\n"
      "SystemScan.3.ProvocativeHeuristic=77\r\n"
      "RealtimeShieldStrategyLevel=2\r\nRealtimeShield.4.FoundAction=1\r\n");
  basDefender::Settings().SystemScanStrategyLevel = 2;
  basDefender::SystemScanSettings() = options_store::LevelRecord(0, 2);
  options_store::SaveScanStrategy(0, 3, Recorder(calls_));
  EXPECT_EQ(env_.Key(L"SystemScanStrategyLevel"), L"3");
  EXPECT_EQ(basDefender::Settings().SystemScanStrategyLevel, 3);
  EXPECT_EQ(env_.Key(L"SystemScan.3.Recursive"), L"0");
  EXPECT_EQ(env_.Key(L"SystemScan.3.ProvocativeHeuristic"), L"77");
  EXPECT_EQ(env_.Key(L"SystemScan.3.ScanStrategyLevel"), L"3");
  // Level 3's preset for what is not stored (level 2 has neither).
  EXPECT_EQ(env_.Key(L"SystemScan.3.IncludeMailbox"), L"1");
  EXPECT_EQ(env_.Key(L"SystemScan.3.MaxPackageDepth"), L"8");
  EXPECT_EQ(env_.Key(L"SystemScan.2.ScanStrategyLevel"), L"<absent>");
  const ScanSettingsRecord& now = basDefender::SystemScanSettings();
  EXPECT_EQ(now.ScanStrategyLevel, 3);
  EXPECT_EQ(now.ProvocativeHeuristic, 77);
  EXPECT_EQ(now.Recursive, 0);
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"frmSystemScan.UpdateScanner"}));

  calls_.clear();
  basDefender::RealtimeShieldSettings() = options_store::LevelRecord(1, 2);
  options_store::SaveScanStrategy(1, 4, Recorder(calls_));
  EXPECT_EQ(env_.Key(L"RealtimeShieldStrategyLevel"), L"4");
  EXPECT_EQ(basDefender::Settings().RealtimeShieldStrategyLevel, 4);
  EXPECT_EQ(env_.Key(L"RealtimeShield.4.FoundAction"), L"1");
  EXPECT_EQ(env_.Key(L"RealtimeShield.4.PackagePassword"), L"1");
  EXPECT_EQ(basDefender::RealtimeShieldSettings().FoundAction, 1);
  EXPECT_EQ(calls_, std::vector<std::wstring>{L"frmShield.UpdateScanner"});
}

// A record that already names the level (the default button's preset, the
// custom page's record) is stored and applied as it is.
TEST_F(OptionsStoreTest, ARecordOfTheChosenLevelIsStoredAsItIs) {
  env_.WriteFile("SystemScan.3.ProvocativeHeuristic=77\r\n");
  ScanSettingsRecord preset;
  basCoreEngine::ApplyScanLevelPreset(preset, 0, 3);
  basDefender::SystemScanSettings() = preset;
  options_store::SaveScanStrategy(0, 3, Recorder(calls_));
  EXPECT_EQ(env_.Key(L"SystemScan.3.ProvocativeHeuristic"), L"55");
  EXPECT_EQ(basDefender::SystemScanSettings().ProvocativeHeuristic, 55);
}

// The switch turned off stops protection, turned on starts it; an OK that
// leaves it on starts nothing (protection the user stopped stays stopped).
TEST_F(OptionsStoreTest, ProtectionOptionsAreStoredThenAChangedSwitchStartsOrStops) {
  env_.WriteFile("");
  basDefender::RealtimeShieldOptions().EnableShield = -1;
  struct Case {
    int16_t enable;
    std::wstring call;
  } cases[] = {{0, L"frmShield.StopMonitorEx"},
               {-1, L"frmShield.StartMonitorEx"},
               {-1, L""}};
  for (const Case& c : cases) {
    calls_.clear();
    RealtimeShieldOptionsRecord r;
    r.EnableShield = c.enable;
    r.ShieldClipboard = 0;
    r.ShieldIESettings = -1;
    r.PendingDefenceAutoAction = 4;
    r.PendingDefenceAutoActionInterval = 600;
    r.ProvocativeDefenceLevel = 0;
    options_store::SaveShieldOptions(r, Recorder(calls_));
    EXPECT_EQ(env_.Key(L"RealtimeShield.EnableShield"), c.enable ? L"1" : L"0");
    EXPECT_EQ(env_.Key(L"RealtimeShield.ShieldClipboard"), L"0");
    EXPECT_EQ(env_.Key(L"RealtimeShield.ShieldIESettings"), L"1");
    EXPECT_EQ(env_.Key(L"RealtimeShield.PendingDefenceAutoAction"), L"4");
    EXPECT_EQ(env_.Key(L"RealtimeShield.PendingDefenceAutoActionInterval"), L"600");
    EXPECT_EQ(env_.Key(L"RealtimeShield.ProvocativeDefenceLevel"), L"0");
    EXPECT_EQ(basDefender::RealtimeShieldOptions().EnableShield, c.enable);
    std::vector<std::wstring> expected{L"frmShield.SetShieldInfo"};
    if (!c.call.empty()) expected.insert(expected.begin(), c.call);
    EXPECT_EQ(calls_, expected);
  }
}

// With the master switch left on, a changed switch that a running protection
// reads only at its start (a watcher, the watched keys) restarts a running
// protection; the others are read as they are needed and restart nothing.
TEST_F(OptionsStoreTest, AChangedWatcherSwitchRestartsARunningProtection) {
  env_.WriteFile("");
  using Field = int16_t RealtimeShieldOptionsRecord::*;
  struct Case {
    const char* what;
    Field field;
    bool restarts;
  } cases[] = {{"clipboard", &RealtimeShieldOptionsRecord::ShieldClipboard, true},
               {"removables", &RealtimeShieldOptionsRecord::ShieldRemovables, true},
               {"processes", &RealtimeShieldOptionsRecord::ShieldProcess, true},
               {"browser", &RealtimeShieldOptionsRecord::ShieldIESettings, true},
               {"autostart keys", &RealtimeShieldOptionsRecord::ShieldAutoStart, true},
               {"alerts", &RealtimeShieldOptionsRecord::ShieldMinimizedShowAlert, false},
               {"network", &RealtimeShieldOptionsRecord::ShieldNetwork, false},
               {"file system", &RealtimeShieldOptionsRecord::ShieldFileSystem, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealtimeShieldOptionsRecord before;
    before.EnableShield = -1;
    basDefender::RealtimeShieldOptions() = before;
    RealtimeShieldOptionsRecord after = before;
    after.*c.field = before.*c.field ? 0 : -1;
    calls_.clear();
    options_store::SaveShieldOptions(after, Recorder(calls_));
    std::vector<std::wstring> expected{L"frmShield.SetShieldInfo"};
    if (c.restarts) expected.insert(expected.begin(), L"frmShield.RestartRunningMonitor");
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(basDefender::RealtimeShieldOptions().*c.field, after.*c.field);
  }
  // Switched off together with a watcher: only the stop.
  RealtimeShieldOptionsRecord off;
  off.EnableShield = 0;
  off.ShieldProcess = 0;
  basDefender::RealtimeShieldOptions() = RealtimeShieldOptionsRecord{};
  calls_.clear();
  options_store::SaveShieldOptions(off, Recorder(calls_));
  EXPECT_EQ(calls_, (std::vector<std::wstring>{L"frmShield.StopMonitorEx", L"frmShield.SetShieldInfo"}));
}

}  // namespace
