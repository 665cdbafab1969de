/*
 * Checks how a scan level and a scan method turn into the fields of a settings record, and tests a
 * few small helpers next to that code. The expected values sit in one table, and each record
 * starts out filled with markers, so a field the preset skips shows up as a wrong value. The same
 * table then serves the opposite check, that levels outside 1 to 4 leave the markers alone. The
 * command line switches, the system paths and the scan state INI are shared by the whole process,
 * so tests that change them put them back.
 */
#include "detection/scan_presets.h"

#include <functional>

#include "foundation/ini.h"
#include "threat_db_test_util.h"

namespace {

using namespace basCoreEngine;

// One row of the preset table: the field and its value per level and method
// (level 1, 2, 3, 4 on-demand, then level 1, 2, 3, 4 real-time). Switches: 1 on.
struct Row {
  const char* field;
  // Widens the 16-bit switches and the 32-bit numbers to one type, so a single loop can compare
  // both kinds.
  std::function<int32_t(const ScanSettingsRecord&)> get;
  int32_t system[4];
  int32_t realtime[4];
};

// Yields the first two members of a Row, the field's name as text and a getter for it. The text
// must equal the real member name because IsSwitch sorts fields by it.
#define F(name) #name, [](const ScanSettingsRecord& r) { return static_cast<int32_t>(r.name); }

const Row kPresets[] = {
    {F(Recursive), {1, 1, 1, 1}, {1, 1, 1, 1}},
    {F(CleanRelated), {1, 0, 1, 1}, {1, 0, 1, 1}},
    {F(CleanInfected), {1, 1, 1, 1}, {1, 1, 1, 1}},
    {F(IdentifyFileFormat), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(ScanPEResources), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(ScanPEStreams), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(ScanNTFSStreams), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(ScanHiddenObject), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(UseDavazezDetect), {1, 1, 1, 1}, {1, 1, 1, 1}},
    {F(SelfExtractExe), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(PackagePassword), {0, 0, 0, 1}, {0, 0, 0, 1}},
    {F(ProvocativeHeuristic), {0, 67, 55, 42}, {0, 67, 55, 42}},
    {F(IncludeEML), {0, 1, 1, 1}, {0, 1, 1, 1}},
    {F(IncludeMailbox), {0, 0, 1, 1}, {0, 0, 1, 1}},
    {F(IncludeHTMLScript), {0, 0, 1, 1}, {0, 0, 1, 1}},
    {F(IncludeCHM), {0, 1, 1, 1}, {0, 0, 1, 1}},
    {F(IncludeMSI), {0, 1, 1, 1}, {0, 0, 1, 1}},
    {F(IncludeISO), {0, 0, 1, 1}, {0, 0, 1, 1}},
    {F(IncludeShortcut), {0, 0, 1, 1}, {0, 0, 1, 1}},
    {F(IgnoreCorruptedFile), {1, 1, 0, 0}, {1, 1, 0, 0}},
    {F(IgnorePackedFile), {1, 1, 0, 0}, {1, 1, 0, 0}},
    {F(IdentifyUnknownPackedPE), {0, 0, 1, 1}, {0, 0, 1, 1}},
    {F(AddCorruptedFileToExclude), {1, 1, 1, 1}, {1, 1, 1, 1}},
    {F(PackageLargestFileSize), {0, 150, 300, 450}, {0, 20, 300, 450}},
    {F(MD5LargestFileSize), {26, 26, 50, 26}, {26, 10, 50, 26}},
    {F(MaxPackageDepth), {0, 5, 8, 50}, {0, 5, 8, 50}},
    {F(FoundAction), {0, 0, 0, 0}, {0, 3, 3, 3}},
    {F(FailedAction), {2, 2, 2, 2}, {2, 2, 2, 2}},
    {F(ThreatUnifiedTypes), {7, 7, 15, 15}, {7, 7, 15, 15}},
};
#undef F

// Lists the numeric fields, so a name not listed counts as a switch. A new numeric field must be
// added here as well as to the table, or its expected value would be turned into -1 or 0.
bool IsSwitch(const char* field) {
  std::string f = field;
  return f != "ProvocativeHeuristic" && f != "PackageLargestFileSize" &&
         f != "MD5LargestFileSize" && f != "MaxPackageDepth" && f != "FoundAction" &&
         f != "FailedAction" && f != "ThreatUnifiedTypes";
}

// A record whose every field holds a marker value no preset uses.
ScanSettingsRecord Marked() {
  ScanSettingsRecord r;
  r.Unused1 = 99;
  r.Unused2 = L"keep";
  // Going through pointers to members keeps the 16-bit switches apart from the 32-bit numbers
  // below. A field added to the preset table belongs in one of the two lists, since the test of
  // other levels expects 5 or 77 in each row.
  for (int16_t* s : {&r.Recursive, &r.CleanRelated, &r.CleanInfected, &r.IdentifyFileFormat,
                     &r.ScanPEResources, &r.ScanPEStreams, &r.ScanNTFSStreams,
                     &r.ScanHiddenObject, &r.UseDavazezDetect, &r.SelfExtractExe,
                     &r.PackagePassword, &r.IncludeEML, &r.IncludeMailbox, &r.IncludeHTMLScript,
                     &r.IncludeCHM, &r.IncludeMSI, &r.IncludeISO, &r.IncludeShortcut,
                     &r.IgnoreCorruptedFile, &r.IgnorePackedFile, &r.IdentifyUnknownPackedPE,
                     &r.AddCorruptedFileToExclude})
    *s = 5;
  for (int32_t* n : {&r.ProvocativeHeuristic, &r.PackageLargestFileSize, &r.MD5LargestFileSize,
                     &r.MaxPackageDepth, &r.FoundAction, &r.FailedAction, &r.ThreatUnifiedTypes})
    *n = 77;
  return r;
}

class ScanPresetsTest : public ::testing::Test {
 protected:
  // The flags are global and override presets, so one left set would change the results of the
  // next test.
  void TearDown() override { CommandLineScanSwitches() = ScanSwitchFlags(); }
};

TEST_F(ScanPresetsTest, PresetTableEveryLevelBothMethods) {
  // Method 1 takes the real-time column, while 0 and 7 both take the on-demand one.
  for (int32_t method : {0, 1, 7}) {
    for (int32_t level = 1; level <= 4; ++level) {
      ScanSettingsRecord r = Marked();
      ApplyScanLevelPreset(r, method, level);
      EXPECT_EQ(r.ScanStrategyLevel, level);
      EXPECT_EQ(r.Unused1, 99);
      EXPECT_EQ(r.Unused2, L"keep");
      for (const auto& row : kPresets) {
        // IncludeCHM at level 2 reads index 1: on-demand gives 1, which becomes -1 below, and
        // real-time gives 0. PackageLargestFileSize is no switch, so its 150 and 20 are compared
        // as they stand.
        int32_t want = (method == 1 ? row.realtime : row.system)[level - 1];
        // A switch that is on is stored as -1 in the record, not as the table's 1.
        if (IsSwitch(row.field)) want = want ? -1 : 0;
        EXPECT_EQ(row.get(r), want) << row.field << " method " << method << " level " << level;
      }
    }
  }
}

TEST_F(ScanPresetsTest, OtherLevelsAndCommandLineSwitches) {
  // Outside 1 to 4 only the level itself is stored, and the table's fields keep their markers.
  for (int32_t level : {0, 5, -1}) {
    ScanSettingsRecord r = Marked();
    ApplyScanLevelPreset(r, 0, level);
    EXPECT_EQ(r.ScanStrategyLevel, level);
    for (const auto& row : kPresets) EXPECT_EQ(row.get(r), IsSwitch(row.field) ? 5 : 77);
  }
  // Both switches are on in the real-time presets for levels 2 to 4, so a 0 there comes from the
  // command line.
  CommandLineScanSwitches().NoPEStreams = true;
  CommandLineScanSwitches().NoHiddenObject = true;
  // Level 5 has no preset, yet the two fields must still change from the marker 5 to 0.
  for (int32_t level : {1, 2, 3, 4, 5}) {
    ScanSettingsRecord r = Marked();
    ApplyScanLevelPreset(r, 1, level);
    EXPECT_EQ(r.ScanPEStreams, 0);
    EXPECT_EQ(r.ScanHiddenObject, 0);
    // The neighbouring switches stay on, so each flag turns off just its own field. Level 1 has
    // them off anyway and level 5 leaves the marker.
    if (level >= 2 && level <= 4) {
      EXPECT_EQ(r.ScanPEResources, -1);
      EXPECT_EQ(r.ScanNTFSStreams, -1);
    }
  }
}

TEST_F(ScanPresetsTest, ThreatDisplayNameAndSystemPath) {
  // The prefixes go in any letter case and the remaining dots become spaces. In BiBind.nd.x,
  // taking out "Bind." joins the rest into Bind.x, and the prefix formed that way stays.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"Bind.Trojan.Win32.Agent", L"Trojan Win32 Agent"},
      {L"threat.test", L"test"},
      {L"BIND.THREAT.Worm.x", L"Worm x"},
      {L"BiBind.nd.x", L"Bind x"},  // one pass
      {L"Virus", L"Virus"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(GetThreatDisplayName(in), out);

  dbtest::DbFolder folder;
  // The copy in saved is taken before p is changed, as the fixture's TearDown does not restore the
  // paths.
  SystemPathGlobals saved = SystemPaths(), p = saved;
  p.WindowsFolder = DataFolder();
  p.SystemFolder = ConfigFolder();
  SetSystemPaths(p);
  // Only the system folder gets the file. A bare name found there resolves to it, and one that is
  // not found gets the Windows folder without a check that it exists.
  testing_support::WriteAll(ConfigFolder() + L"here.exe", std::string("x"));
  EXPECT_EQ(CompleteSystemFilePath(L"here.exe"), ConfigFolder() + L"here.exe");
  EXPECT_EQ(CompleteSystemFilePath(L"absent.exe"), DataFolder() + L"absent.exe");
  EXPECT_EQ(CompleteSystemFilePath(L"C:\\x.exe"), L"C:\\x.exe");
  EXPECT_EQ(CompleteSystemFilePath(L""), L"");
  SetSystemPaths(saved);
}

TEST_F(ScanPresetsTest, LastScanFileSetting) {
  dbtest::DbFolder folder;
  cINI& ini = ScanStateINI();
  ini.SetPath(ConfigFolder() + L"KorvantaScan.cfg");
  ini.SetSection(L"KorvantaScan");
  std::wstring v = L"stale";
  // The second argument chooses the direction: true reads into v, false writes v. A read with
  // nothing stored must still overwrite the stale text.
  LastScanFileSetting(v, true);
  EXPECT_EQ(v, L"");
  v = L"C:\\扫描\\a.exe";
  LastScanFileSetting(v, false);
  // Reading into a fresh string shows that the value came from the setting and not from v.
  std::wstring back;
  LastScanFileSetting(back, true);
  EXPECT_EQ(back, L"C:\\扫描\\a.exe");
  // The raw bytes are checked too, since a round trip alone would not show that the text is stored
  // in the ANSI code page.
  auto bytes = testing_support::ReadAll(ConfigFolder() + L"KorvantaScan.cfg");
  std::string file(bytes.begin(), bytes.end());
  EXPECT_NE(file.find("[KorvantaScan]"), std::string::npos);
  EXPECT_NE(file.find("LastScanFile=" + text::ToAnsi(L"C:\\扫描\\a.exe")), std::string::npos);
  // The INI object outlives this test, so it must not go on pointing at this test's file.
  ini.SetPath(L"");
}

}  // namespace
