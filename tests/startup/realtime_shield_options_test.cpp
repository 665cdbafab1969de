/*
 * Checks how the real-time shield's options are read from and saved to the settings file under a
 * key prefix. Each test builds a SettingsEnv first, so it starts from a fresh folder; keys are
 * then planted in the file, the record is read, and both the record and the stored text are
 * compared. In memory a switch that is on may be -1, while the file holds 1. One read also has a
 * side effect: a once-only migration that rewrites the file.
 */
#include "startup/realtime_shield_options.h"

#include <gtest/gtest.h>

#include "settings_env.h"

namespace {

using basDefender::InitRealtimeShieldOptions;
using basDefender::SaveRealtimeShieldOptions;
const std::wstring kPrefix = L"RealtimeShield.";

TEST(RealtimeShieldOptions, NoKeysGiveTheDefaults) {
  SettingsEnv env;
  RealtimeShieldOptionsRecord r;
  // These three start away from their defaults, so the checks below fail if the read leaves a
  // missing key's field alone.
  r.EnableShield = 0;
  r.ShieldIESettings = -1;
  r.PendingDefenceAutoAction = 4;
  InitRealtimeShieldOptions(r, kPrefix);
  EXPECT_TRUE(r.EnableShield && r.ShieldFileSystem && r.ShieldClipboard && r.ShieldAutoStart &&
              r.ShieldNetwork && r.ShieldRemovables && r.ShieldProcess &&
              r.ShieldMinimizedShowAlert && r.PendingDefenceAutoActionAtClose);
  EXPECT_FALSE(r.ShieldIESettings || r.ShieldAutoDetectAtStartup);
  EXPECT_EQ(r.PendingDefenceAutoAction, 1);
  EXPECT_EQ(r.PendingDefenceAutoActionInterval, 30);
  EXPECT_EQ(r.ProvocativeDefenceLevel, 1);
  EXPECT_TRUE(FileFuncs().DoesFileExist(env.file()));
}

TEST(RealtimeShieldOptions, OutOfRangeNumbersTakeTheirFallBacks) {
  struct Case {
    const char* line;
    int32_t action, interval, level;
  };
  // A missing action reads 1, but one out of range (5 or -1) reads 3. Interval 601 and level 3 go
  // back to the same values as missing keys, 30 and 1, while the bounds 600 and 2 are kept.
  const Case cases[] = {
      {"RealtimeShield.PendingDefenceAutoAction=5", 3, 30, 1},
      {"RealtimeShield.PendingDefenceAutoAction=-1", 3, 30, 1},
      {"RealtimeShield.PendingDefenceAutoAction=0", 0, 30, 1},
      {"RealtimeShield.PendingDefenceAutoActionInterval=601", 1, 30, 1},
      {"RealtimeShield.PendingDefenceAutoActionInterval=600", 1, 600, 1},
      {"RealtimeShield.ProvocativeDefenceLevel=3", 1, 30, 1},
      {"RealtimeShield.ProvocativeDefenceLevel=2", 1, 30, 2},
  };
  for (const Case& c : cases) {
    SettingsEnv env;
    env.WriteFile(std::string(c.line) + "\r\n");
    RealtimeShieldOptionsRecord r;
    InitRealtimeShieldOptions(r, kPrefix);
    EXPECT_EQ(r.PendingDefenceAutoAction, c.action) << c.line;
    EXPECT_EQ(r.PendingDefenceAutoActionInterval, c.interval) << c.line;
    EXPECT_EQ(r.ProvocativeDefenceLevel, c.level) << c.line;
  }
}

TEST(RealtimeShieldOptions, BrowserWatchIsSwitchedOffOnceAndDamagedMarkersDoNotStopTheRead) {
  // A marker that is missing, empty or not a number counts as not yet migrated.
  for (const char* marker : {"", "ShieldIESettingsVersion=\r\n", "ShieldIESettingsVersion=abc\r\n"}) {
    SettingsEnv env;
    env.WriteFile(std::string(marker) +
                  "RealtimeShield.ShieldIESettings=1\r\nRealtimeShield.ShieldProcess=0\r\n");
    RealtimeShieldOptionsRecord r;
    InitRealtimeShieldOptions(r, kPrefix);
    EXPECT_EQ(r.ShieldIESettings, 0) << marker;
    EXPECT_EQ(r.ShieldProcess, 0) << marker;  // read after the migration
    EXPECT_EQ(env.Key(L"RealtimeShield.ShieldIESettings"), L"0");
    EXPECT_EQ(env.Key(L"ShieldIESettingsVersion"), L"1");
    // The marker is now 1, so switching the watch on again survives the next read, and the stored
    // 1 arrives as -1.
    env.SetKey(L"RealtimeShield.ShieldIESettings", L"1");
    InitRealtimeShieldOptions(r, kPrefix);
    EXPECT_EQ(r.ShieldIESettings, -1);
  }
}

TEST(RealtimeShieldOptions, SavedRecordReadsBack) {
  SettingsEnv env;
  RealtimeShieldOptionsRecord saved;
  saved.PendingDefenceAutoAction = 4;
  saved.PendingDefenceAutoActionInterval = 0;
  saved.ProvocativeDefenceLevel = 2;
  saved.PendingDefenceAutoActionAtClose = 0;
  saved.EnableShield = 0;
  saved.ShieldClipboard = 0;
  saved.ShieldAutoDetectAtStartup = -1;
  saved.ShieldNetwork = 0;
  // Without this marker the read below would run the migration and turn the saved -1 into 0.
  env.SetKey(L"ShieldIESettingsVersion", L"1");
  saved.ShieldIESettings = -1;
  SaveRealtimeShieldOptions(saved, kPrefix);
  RealtimeShieldOptionsRecord read;
  InitRealtimeShieldOptions(read, kPrefix);
#define KV_SAME(f) EXPECT_EQ(saved.f, read.f) << #f;
  KV_SAME(PendingDefenceAutoAction) KV_SAME(PendingDefenceAutoActionInterval)
  KV_SAME(ProvocativeDefenceLevel) KV_SAME(PendingDefenceAutoActionAtClose) KV_SAME(EnableShield)
  KV_SAME(ShieldFileSystem) KV_SAME(ShieldClipboard) KV_SAME(ShieldAutoStart)
  KV_SAME(ShieldIESettings) KV_SAME(ShieldNetwork) KV_SAME(ShieldMinimizedShowAlert)
  KV_SAME(ShieldRemovables) KV_SAME(ShieldProcess) KV_SAME(ShieldAutoDetectAtStartup)
#undef KV_SAME
  EXPECT_EQ(env.Key(L"RealtimeShield.EnableShield"), L"0");
  EXPECT_EQ(env.Key(L"RealtimeShield.ShieldAutoDetectAtStartup"), L"1");
}

}  // namespace
