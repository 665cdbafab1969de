#include "detection/database_load.h"

#define SCTEST_FIXTURE_DIR "detection"
#include "../scanner/road_test_util.h"
#include "detection/extension_plugin.h"
#include "detection/harm_sites.h"
#include "scanner/road/scan_option_transfer.h"
#include "detection/threat_db_lookup.h"
#include "foundation/ini.h"
#include "foundation/text_helpers.h"
#include "scanner/road/threat_scanner.h"

namespace {

using sctest::EngineFolder;

std::vector<uint8_t> Bytes(const std::wstring& p) { return testing_support::ReadAll(p); }

std::wstring StateKey(const std::wstring& key) {
  cINI& ini = basCoreEngine::PointedScanStateINI();
  ini.SetKey(key);
  return ini.Value();
}

// The load pass from a database dropped into the program folder.
TEST(DatabaseLoadTest, FirstStartMovesAndCompilesLaterStartsReuse) {
  EngineFolder folder;
  const std::wstring program = basHelper2::GetDataFolder() + L"\\";
  sctest::CopyDatabase(program);
  basCoreEngine::LoadThreatDBs(false, false);
  // Moved, not copied.
  EXPECT_FALSE(os::FileExists(program + L"KorvantaCore.kcb"));
  EXPECT_FALSE(os::FileExists(program + L"SCore.ktf"));
  EXPECT_TRUE(os::FileExists(DataFolder() + L"SCore.ktf"));
  ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
  ASSERT_TRUE(basCoreEngine::DBCachesOpen());
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  std::vector<std::wstring> caches;
  for (int32_t i = 0; i < reg.GroupCount; ++i)
    if (!reg.Groups[i].CacheFile.empty()) caches.push_back(reg.Groups[i].CacheFile);
  ASSERT_EQ(caches.size(), 3u);
  for (const auto& c : caches) EXPECT_TRUE(os::FileExists(c)) << text::ToUtf8(c);
  EXPECT_EQ(StateKey(L"SCore.Version"), L"99999");
  EXPECT_EQ(StateKey(L"SCore.LastUpdate"), L"2008-6-12 12:49:12");
  EXPECT_EQ(StateKey(L"SPattern.Version"), L"3");
  EXPECT_EQ(StateKey(L"SFix.Version"), L"1");
  // The fix list took its signature out of the core cache; its source stays.
  std::wstring name;
  int32_t index = -1;
  EXPECT_FALSE(basCoreEngine::ScanHash(0, L"77777777777777777777777777777777", name, index, true,
                                       false));
  EXPECT_TRUE(os::FileExists(DataFolder() + L"SFix.ktf"));

  // Second start: nothing rebuilt (caches carry random filler, so a rebuild
  // would change their bytes).
  std::vector<std::vector<uint8_t>> before;
  for (const auto& c : caches) before.push_back(Bytes(c));
  basCoreEngine::CloseDBCaches();
  basCoreEngine::LoadThreatDBs(false, false);
  for (size_t i = 0; i < caches.size(); ++i) EXPECT_EQ(Bytes(caches[i]), before[i]);

  // One cache deleted: only that group is rebuilt.
  basCoreEngine::CloseDBCaches();
  os::RemoveFile(caches[1]);
  basCoreEngine::LoadThreatDBs(false, false);
  ASSERT_TRUE(os::FileExists(caches[1]));
  EXPECT_EQ(Bytes(caches[0]), before[0]);
  EXPECT_NE(Bytes(caches[1]), before[1]);
  EXPECT_EQ(Bytes(caches[2]), before[2]);
  EXPECT_TRUE(basCoreEngine::ScanHash(0, L"cccccccccccccccccccccccccccccccc", name, index, false,
                                      false));
}

// Empty fix and update lists: stored as current, so the second start
// rebuilds no cache (an empty fix list once forced the MD5 caches to be
// compiled again at every start).
TEST(DatabaseLoadTest, EmptySourcesDoNotRebuildAtEveryStart) {
  EngineFolder folder;
  sctest::CopyDatabase(DataFolder(), L"scanner_db_empty");
  basCoreEngine::LoadThreatDBs(false, false);
  ASSERT_TRUE(basCoreEngine::DBCachesOpen());
  EXPECT_EQ(StateKey(L"SFix.Version"), L"1");
  EXPECT_EQ(StateKey(L"SUpdate.Version"), L"1");
  auto& reg = basThreatDBCacheFile::ThreatDBRegistry;
  std::vector<std::wstring> caches;
  std::vector<std::vector<uint8_t>> before;
  for (int32_t i = 0; i < reg.GroupCount; ++i)
    if (!reg.Groups[i].CacheFile.empty()) {
      caches.push_back(reg.Groups[i].CacheFile);
      before.push_back(Bytes(caches.back()));
    }
  ASSERT_EQ(caches.size(), 3u);
  basCoreEngine::CloseDBCaches();
  basCoreEngine::LoadThreatDBs(false, false);
  for (size_t i = 0; i < caches.size(); ++i) EXPECT_EQ(Bytes(caches[i]), before[i]) << i;
  std::wstring name;
  int32_t index = -1;
  // With no fix list the core keeps every record.
  EXPECT_TRUE(basCoreEngine::ScanHash(0, L"77777777777777777777777777777777", name, index, true,
                                      false));
}

// The verified plug-in list travels with the database: dropped beside the
// program, moved into the data folder and read by the load pass.
TEST(DatabaseLoadTest, TheLoadPassReadsTheVerifiedPluginList) {
  EngineFolder folder;
  const std::wstring program = basHelper2::GetDataFolder() + L"\\";
  sctest::CopyDatabase(program);
  const std::wstring md5 = L"0123456789abcdef0123456789abcdef";
  testing_support::WriteAll(program + L"KorvantaExtension.kpv",
                            basCoreEngine::PackHarmSiteList(md5 + L"\r\n"));
  basCoreEngine::SetVerifiedPluginHashes({});
  basCoreEngine::LoadThreatDBs(false, false);
  EXPECT_TRUE(os::FileExists(basCoreEngine::GetVerifiedPluginListPath()));
  EXPECT_TRUE(basCoreEngine::IsPluginHashVerified(md5));
  basCoreEngine::SetVerifiedPluginHashes({});
}

TEST(DatabaseLoadTest, VersionsCompareAsNumbersWhenWhole) {
  struct Case {
    const wchar_t *stored, *published;
    bool older;
  };
  const Case cases[] = {
      {L"99999", L"100000", true}, {L"144500", L"200000", true}, {L"200000", L"144500", false},
      {L"", L"1", true},           {L"", L"", false},            {L"5", L"5", false},
      {L"1.9", L"1.10", false},  // not whole numbers: text order
      {L"a", L"b", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(basCoreEngine::IsOlderDBVersion(c.stored, c.published), c.older)
        << text::ToUtf8(c.stored) << " " << text::ToUtf8(c.published);
}

TEST(DatabaseLoadTest, CoreSourcePresence) {
  EngineFolder folder;
  sctest::CopyDatabase(DataFolder());
  basThreatDBCacheFile::LoadThreatDBRegistry();
  EXPECT_TRUE(basCoreEngine::ThreatDBFileExists(kThreatDBCore));
  os::RemoveFile(DataFolder() + L"SCore.ktf");
  EXPECT_FALSE(basCoreEngine::ThreatDBFileExists(kThreatDBCore));
  EXPECT_TRUE(basCoreEngine::ThreatDBFileExists(kThreatDBFix));
}

// A damaged source fails the pass: the start-up load logs it and hands its
// description to the window side's handler; a good load is not told.
TEST(DatabaseLoadTest, AFailedLoadIsHandedToTheWindowSide) {
  EngineFolder folder;
  std::vector<std::wstring> told;
  basCoreEngine::SetDefinitionsFailureHandler([&](const std::wstring& d) { told.push_back(d); });
  struct Unset {
    ~Unset() { basCoreEngine::SetDefinitionsFailureHandler(nullptr); }
  } unset;
  sctest::CopyDatabase(DataFolder());
  const std::wstring core = DataFolder() + L"SCore.ktf";
  const std::vector<uint8_t> good = Bytes(core);
  testing_support::WriteAll(core, std::string("not a database, only some words"));

  basThreatDBCacheFile::LoadThreatDBRegistry();  // as the start does before the load
  basCoreEngine::LoadDefinitions();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(core + L": ", 0), 0u) << text::ToUtf8(told[0]);
  EXPECT_EQ(told[0], basCoreEngine::ThreatDBsLoadFailure());
  EXPECT_EQ(basCoreEngine::DefinitionsFailureMessage(L"x"), L"在加载数据库的过程中出现严重错误：x");

  // Mended: the pass runs through, and the start-up load tells nothing.
  basCoreEngine::CloseDBCaches();
  testing_support::WriteAll(core, good);
  for (const ThreatDBGroupRecord& g : basThreatDBCacheFile::ThreatDBRegistry.Groups)
    if (g.GroupType == kThreatDBCore) os::RemoveFile(g.CacheFile);
  basCoreEngine::LoadDefinitions();
  EXPECT_TRUE(basCoreEngine::ThreatDBsLoadFailure().empty());
  EXPECT_EQ(told.size(), 1u);
  std::wstring name;
  int32_t index = -1;
  EXPECT_TRUE(basCoreEngine::ScanHash(0, L"cccccccccccccccccccccccccccccccc", name, index, true, false));

  // A source that is there but empty fails as well; a missing one does not.
  basCoreEngine::CloseDBCaches();
  for (const ThreatDBGroupRecord& g : basThreatDBCacheFile::ThreatDBRegistry.Groups)
    if (g.GroupType == kThreatDBCore) os::RemoveFile(g.CacheFile);
  testing_support::WriteAll(core, std::string());
  EXPECT_FALSE(basCoreEngine::LoadThreatDBs(false, false));
  EXPECT_EQ(basCoreEngine::ThreatDBsLoadFailure().rfind(core + L": ", 0), 0u);
  basCoreEngine::CloseDBCaches();
  os::RemoveFile(core);
  EXPECT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
}

// The heuristic-only switch that a pass without caches put on goes off with
// the next pass that opens them (the real pass over the test database); one
// the command line set stays on through failed and good passes alike.
TEST(DatabaseLoadTest, AGoodLoadEndsTheHeuristicOnlySwitchOfAFailedOpen) {
  EngineFolder folder;
  bool& phOnly = basCoreEngine::CommandLineScanSwitches().ForcePHOnly;
  sctest::CopyDatabase(DataFolder());
  for (const bool commandLine : {false, true}) {
    SCOPED_TRACE(commandLine ? "/ForcePHOnly" : "no switch");
    phOnly = commandLine;
    basCoreEngine::FollowCacheState(false);  // a pass whose caches did not open
    EXPECT_TRUE(phOnly);
    basCoreEngine::FollowCacheState(false);
    EXPECT_TRUE(phOnly);
    ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
    ASSERT_TRUE(basCoreEngine::DBCachesOpen());
    EXPECT_EQ(phOnly, commandLine);
    ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
    EXPECT_EQ(phOnly, commandLine);
  }
}

TEST(ScanOptionTransferTest, RecordGivesTheScannerItsOptions) {
  EngineFolder folder;
  cThreatScanner s;
  ScanSettingsRecord r;
  r.PackageLargestFileSize = 150;
  r.MD5LargestFileSize = 26;
  r.MaxPackageDepth = 7;
  r.ProvocativeHeuristic = 67;
  r.IgnoreCorruptedFile = -1;
  r.IgnorePackedFile = 0;
  r.ScanPEStreams = -1;
  r.UseDavazezDetect = -1;
  r.IncludeISO = -1;
  s.SetCancel(true);
  basCoreEngine::ApplyScanSettings(s, r);
  EXPECT_EQ(s.PackageLargestFileSize(), 314572800);
  EXPECT_EQ(s.MD5LargestFileSize(), 54525952);
  EXPECT_EQ(s.MaxPackageDepth(), 7);
  EXPECT_EQ(s.ProvocativeHeuristic(), 67);
  EXPECT_FALSE(s.IncludeCorruptedFile());
  EXPECT_TRUE(s.IncludePackedFile());
  EXPECT_TRUE(s.IncludePEStreams());
  EXPECT_TRUE(s.UseDavazezDetect());
  EXPECT_TRUE(s.IncludeISO());
  EXPECT_TRUE(s.IncludeThreatUserDB());
  EXPECT_FALSE(s.Cancel());
  EXPECT_EQ(s.HexLargestFileSize(), 128000);  // no field feeds it
  // The switches on top of the record; 0 switches the heuristic off.
  basDefender::ParseCommandLine(L"korvanta.exe /nodavazezdetect /NoPEStreams");
  r.ProvocativeHeuristic = 0;
  basCoreEngine::ApplyScanSettings(s, r);
  EXPECT_FALSE(s.UseDavazezDetect());
  EXPECT_FALSE(s.IncludePEStreams());
  EXPECT_EQ(s.ProvocativeHeuristic(), 0);
  // A size that does not fit 32 bits is an overflow for the caller.
  r.MD5LargestFileSize = 1024;
  EXPECT_THROW(basCoreEngine::ApplyScanSettings(s, r), errors::KorvantaError);
}

TEST(ScannerOptionsTest, SetterRules) {
  EngineFolder folder;
  cThreatScanner a, b;
  // Threshold: 0 to 100; anything else keeps the previous value.
  struct Case {
    int32_t set, expect;
  };
  for (const Case& c : {Case{50, 50}, Case{150, 50}, Case{-1, 50}, Case{100, 100}, Case{0, 0}}) {
    a.SetProvocativeHeuristic(c.set);
    EXPECT_EQ(a.ProvocativeHeuristic(), c.expect) << c.set;
  }
  // Depth and sizes are stored as given.
  a.SetMaxPackageDepth(-4);
  EXPECT_EQ(a.MaxPackageDepth(), -4);
  EXPECT_EQ(b.MaxPackageDepth(), 3);
  EXPECT_EQ(b.MD5LargestFileSize(), 20480000);
  EXPECT_EQ(b.PackageLargestFileSize(), 51200000);
  // Debug and detail flags are shared by every scanner.
  a.SetDebugMode(true);
  EXPECT_TRUE(b.DebugMode());
  b.SetDetailLog(true);
  EXPECT_TRUE(a.DetailLog());
  a.SetDebugMode(false);
  b.SetDetailLog(false);
  // No named streams on the system volume here: the stream options stay off.
  a.SetIncludeNTFSStreams(true);
  a.SetIncludeHiddenObject(true);
  EXPECT_FALSE(a.IncludeNTFSStreams());
  EXPECT_FALSE(a.IncludeHiddenObject());
  EXPECT_EQ(a.TempUnpackPath(), SystemPaths().TempFolder + L"~KTU\\");
}

TEST(ScannerOptionsTest, AutorunTargetsInKeyOrder) {
  EngineFolder folder;
  cThreatScanner s;
  std::wstring drive = folder / L"drive";
  os::MakeFolders(drive);
  std::string inf =
      "[AutoRun]\r\nshell\\Open\\command=setup.exe /s\r\nopen=setup.exe\r\n"
      "shellexecute=\r\nshell\\Auto\\command=\"C:\\tools\\run.exe\" -x\r\n";
  testing_support::WriteAll(drive + L"\\autorun.inf", inf);
  std::vector<std::wstring> seen;
  auto sub = s.RequireScanFile.Subscribe([&](const std::wstring& f) { seen.push_back(f); });
  s.ScanAutoRunInf(drive);
  std::vector<std::wstring> expected = {drive + L"\\setup.exe", drive + L"\\setup.exe",
                                        L"C:\\tools\\run.exe"};
  EXPECT_EQ(seen, expected);
  seen.clear();
  s.ScanAutoRunInf(folder / L"nowhere");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
