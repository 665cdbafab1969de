/*
 * Checks the storage of scan settings, one record per scan method and level, under keys of the
 * form method word, level, field. Most tests start from a level preset, write or plant keys in a
 * fresh SettingsEnv folder, and read the record back through ReadScanSettings. That read also runs
 * once-only migrations that write to the file, and lays command-line switches over the result in
 * memory. The order of reads and saves therefore matters within a test.
 */
#include "startup/scan_settings_store.h"

#include <gtest/gtest.h>

#include "settings_env.h"

namespace {

using basDefender::ReadScanSettings;
using basDefender::SaveScanSettings;

ScanSettingsRecord Preset(int32_t method, int32_t level) {
  ScanSettingsRecord r;
  basCoreEngine::ApplyScanLevelPreset(r, method, level);
  return r;
}

TEST(ScanSettingsStore, NoSettingsFileLeavesTheRecordEvenWithOverrides) {
  SettingsEnv env;
  // The switch would set ScanPEStreams to 0, but with no settings file the read returns before it
  // applies overrides, so the -1 stays.
  basDefender::ParseCommandLine(L"/NoPEStreams");
  ScanSettingsRecord r;
  r.ScanPEStreams = -1;
  ReadScanSettings(r, 2, 0);
  EXPECT_EQ(r.ScanPEStreams, -1);
}

TEST(ScanSettingsStore, SavedRecordReadsBackFieldForField) {
  SettingsEnv env;
  // All twelve records go into one file, so a key built with a wrong method or level would
  // overwrite or read a neighbour's value.
  for (int32_t method : {0, 1, 2}) {
    for (int32_t level = 1; level <= 4; ++level) {
      ScanSettingsRecord saved = Preset(method, level);
      // Gives 34 to 37, a different number for each level.
      saved.ProvocativeHeuristic = 33 + level;
      saved.MaxPackageDepth = 5 + level;  // level 1's preset 0 lies outside the read range
      // The migrations are cases of their own.
      saved.ThreatUnifiedTypes = 7;
      // This and the two fields beside it hold the values the migrations produce, so a migration
      // during the read leaves the records equal.
      saved.IgnoreCorruptedFile = -1;
      saved.IdentifyUnknownPackedPE = 0;
      SaveScanSettings(saved, level, method);
      ScanSettingsRecord read;  // all zero: every value must come from the file
      ReadScanSettings(read, level, method);
      EXPECT_EQ(DifferingFields(saved, read), L"") << method << " " << level;
    }
  }
  // Method 2 has no key word: its keys begin with the point.
  EXPECT_EQ(env.Key(L".3.Recursive"), L"1");
  EXPECT_EQ(env.Key(L"SystemScan.4.PackagePassword"), L"1");
  EXPECT_EQ(env.Key(L"RealtimeShield.2.PackageLargestFileSize"), L"20");
}

TEST(ScanSettingsStore, RecordsOwnLevelIsWrittenUnderTheKeysLevel) {
  SettingsEnv env;
  ScanSettingsRecord r = Preset(0, 3);
  SaveScanSettings(r, 2, 0);
  // The 2 in the key comes from the level argument, the value 3 from the record's own field.
  EXPECT_EQ(env.Key(L"SystemScan.2.ScanStrategyLevel"), L"3");
}

TEST(ScanSettingsStore, NumbersOutOfRangeTakeTheirFallBacks) {
  struct Case {
    const char* key;
    const char* text;
    // A pointer to member lets one loop check a different field in each case.
    int32_t ScanSettingsRecord::*field;
    int32_t expected;
  };
  // A fraction is rounded before use: 99.5 becomes 100, while 101 is out of range and gives 0.
  // Text that is no number also takes the fallback, as "x" does for FailedAction.
  // ScanStrategyLevel keeps even -9.
  const Case cases[] = {
      {"MaxPackageDepth", "0", &ScanSettingsRecord::MaxPackageDepth, 7},
      {"MaxPackageDepth", "50", &ScanSettingsRecord::MaxPackageDepth, 50},
      {"ProvocativeHeuristic", "101", &ScanSettingsRecord::ProvocativeHeuristic, 0},
      {"ProvocativeHeuristic", "99.5", &ScanSettingsRecord::ProvocativeHeuristic, 100},
      {"PackageLargestFileSize", "501", &ScanSettingsRecord::PackageLargestFileSize, 150},
      {"MD5LargestFileSize", "0", &ScanSettingsRecord::MD5LargestFileSize, 26},
      {"FoundAction", "5", &ScanSettingsRecord::FoundAction, 0},
      {"FailedAction", "x", &ScanSettingsRecord::FailedAction, 0},
      {"FailedAction", "3", &ScanSettingsRecord::FailedAction, 3},
      {"ScanStrategyLevel", "-9", &ScanSettingsRecord::ScanStrategyLevel, -9},
  };
  for (const Case& c : cases) {
    SettingsEnv env;
    env.WriteFile(std::string("RealtimeShield.3.") + c.key + "=" + c.text + "\r\n");
    ScanSettingsRecord r = Preset(1, 3);
    ReadScanSettings(r, 3, 1);
    EXPECT_EQ(r.*c.field, c.expected) << c.key << "=" << c.text;
  }
}

TEST(ScanSettingsStore, CorruptedAndPackedFileMigrationsRunOncePerRecord) {
  SettingsEnv env;
  env.WriteFile(
      "SystemScan.2.IgnoreCorruptedFile=0\r\nSystemScan.2.IdentifyUnknownPackedPE=1\r\n"
      "SystemScan.3.IgnoreCorruptedFile=0\r\nSystemScan.3.IgnoreCorruptedFile.1=1\r\n");
  ScanSettingsRecord r = Preset(0, 2);
  ReadScanSettings(r, 2, 0);
  // The stored 0 and 1 are turned round in the record and in the file, and a marker key ending in
  // ".1" is added for each field of this record.
  EXPECT_EQ(r.IgnoreCorruptedFile, -1);
  EXPECT_EQ(r.IdentifyUnknownPackedPE, 0);
  EXPECT_EQ(env.Key(L"SystemScan.2.IgnoreCorruptedFile"), L"1");
  EXPECT_EQ(env.Key(L"SystemScan.2.IgnoreCorruptedFile.1"), L"1");
  EXPECT_EQ(env.Key(L"SystemScan.2.IdentifyUnknownPackedPE"), L"0");
  EXPECT_EQ(env.Key(L"SystemScan.2.IdentifyUnknownPackedPE.1"), L"1");
  // Level 3 already carries the marker: the stored 0 stays.
  ScanSettingsRecord r3 = Preset(0, 3);
  ReadScanSettings(r3, 3, 0);
  EXPECT_EQ(r3.IgnoreCorruptedFile, 0);
  // The user's own choice after the migration is kept.
  env.SetKey(L"SystemScan.2.IgnoreCorruptedFile", L"0");
  env.SetKey(L"SystemScan.2.IdentifyUnknownPackedPE", L"1");
  // Both markers exist now, so the values just planted replace the -1 and 0 that r still holds
  // from the first read.
  ReadScanSettings(r, 2, 0);
  EXPECT_EQ(r.IgnoreCorruptedFile, 0);
  EXPECT_EQ(r.IdentifyUnknownPackedPE, -1);
}

TEST(ScanSettingsStore, ThreatTypeMaskIsResetOnceForAllRecords) {
  // An empty or unreadable marker is treated like a missing one, so the mask is still reset from 3
  // to 7.
  for (const char* marker : {"", "ThreatUnifiedTypesVersion=\r\n", "ThreatUnifiedTypesVersion=abc\r\n"}) {
    SettingsEnv env;
    env.WriteFile(std::string(marker) +
                  "SystemScan.2.ThreatUnifiedTypes=3\r\nRealtimeShield.2.ThreatUnifiedTypes=3\r\n");
    ScanSettingsRecord sys = Preset(0, 2), rt = Preset(1, 2);
    ReadScanSettings(sys, 2, 0);
    EXPECT_EQ(sys.ThreatUnifiedTypes, 7) << marker;
    EXPECT_EQ(env.Key(L"SystemScan.2.ThreatUnifiedTypes"), L"7");
    // The whole record was stored.
    EXPECT_EQ(env.Key(L"SystemScan.2.Recursive"), L"1");
    // This marker has no method or level in its key. The first record read uses up the reset for
    // the whole file, which is why the real-time record below keeps its 3.
    EXPECT_EQ(env.Key(L"ThreatUnifiedTypesVersion"), L"1");
    ReadScanSettings(rt, 2, 1);
    EXPECT_EQ(rt.ThreatUnifiedTypes, 3) << marker;
    // Fields after the marker read are still read: the overrides apply.
    EXPECT_EQ(env.Key(L"RealtimeShield.2.ThreatUnifiedTypes"), L"3");
  }
}

TEST(ScanSettingsStore, CommandLineOverridesApplyInMemoryOnly) {
  SettingsEnv env;
  SaveScanSettings(Preset(0, 2), 2, 0);
  // The first switch is in lower case to show that matching ignores case.
  basDefender::ParseCommandLine(L"/nopestreams /NoPEResources /NoNTFSStreams /NoHiddenObject");
  ScanSettingsRecord r = Preset(0, 2);
  ReadScanSettings(r, 2, 0);
  EXPECT_EQ(r.ScanPEStreams, 0);
  EXPECT_EQ(r.ScanPEResources, 0);
  EXPECT_EQ(r.ScanNTFSStreams, 0);
  EXPECT_EQ(r.ScanHiddenObject, 0);
  EXPECT_EQ(r.Recursive, -1);
  // The file still holds the preset's 1 while the record holds 0; the two part until a save.
  EXPECT_EQ(env.Key(L"SystemScan.2.ScanPEResources"), L"1");
  // An exit stores the in-memory record.
  SaveScanSettings(r, 2, 0);
  EXPECT_EQ(env.Key(L"SystemScan.2.ScanPEResources"), L"0");
}

TEST(ScanSettingsStore, MethodKeyWords) {
  EXPECT_EQ(basDefender::GetScanMethodKeyName(0), L"SystemScan");
  EXPECT_EQ(basDefender::GetScanMethodKeyName(1), L"RealtimeShield");
  EXPECT_EQ(basDefender::GetScanMethodKeyName(2), L"");
  // An unlisted method gets the same empty word as method 2.
  EXPECT_EQ(basDefender::GetScanMethodKeyName(-1), L"");
}

}  // namespace
