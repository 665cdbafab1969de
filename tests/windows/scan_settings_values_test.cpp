// The custom scan settings page's values: what a record shows and what OK
// stores again, table by table.
#include <gtest/gtest.h>

#include "detection/threat_names.h"
#include "startup/settings_env.h"
#include "windows/scan_settings/scan_settings_values.h"

namespace {

using namespace scan_settings_values;

// A record with every switch on and sizes inside their lists.
ScanSettingsRecord Full() {
  // The preset fills the record first and the three sizes then replace its values, so tests can
  // expect fixed rows: 150 gives archive row 149 and 26 gives MD5 row 25.
  ScanSettingsRecord r;
  basCoreEngine::ApplyScanLevelPreset(r, 0, 4);
  r.PackageLargestFileSize = 150;
  r.MD5LargestFileSize = 26;
  r.MaxPackageDepth = 7;
  return r;
}

// A threshold is not kept as it was: Fill picks the row of the band it falls in and Confirm stores
// that row's own value. 43 is just past the lowest band, which ends at 42, so it shows as the
// second name and comes back as 55.
TEST(ScanSettingsValues, ThresholdsShowTheirBandAndStoreItsValue) {
  struct Case {
    int32_t threshold;
    const wchar_t* shown;
    int32_t stored;
  };
  for (const Case& c : {Case{1, L"最低", 42}, Case{42, L"最低", 42}, Case{43, L"低", 55},
                        Case{60, L"一般", 67}, Case{80, L"最高", 91}, Case{100, L"最高", 91}}) {
    ScanSettingsRecord r = Full();
    r.ProvocativeHeuristic = c.threshold;
    FormState form = FormState::Design();
    Fill(form, r);
    // Fatal, because the row is used as an index into kThresholdValues next and -1 means no row.
    ASSERT_GE(form.threshold_row, 0) << c.threshold;
    // The list's names are the detection core's names of the stored values.
    EXPECT_EQ(basCoreEngine::GetHeuristicLevelName(kThresholdValues[form.threshold_row]),
              c.shown)
        << c.threshold;
    EXPECT_TRUE(form.heuristic && form.threshold_enabled) << c.threshold;
    EXPECT_EQ(Confirm(form, r, 3).ProvocativeHeuristic, c.stored) << c.threshold;
  }
}

TEST(ScanSettingsValues, HeuristicOffKeepsTheRowDisablesTheListAndStoresZero) {
  ScanSettingsRecord r = Full();
  r.ProvocativeHeuristic = 0;
  FormState form = FormState::Design();
  // A row set before Fill shows that Fill leaves the choice alone when the threshold is 0.
  form.threshold_row = 3;
  Fill(form, r);
  EXPECT_FALSE(form.heuristic);
  EXPECT_FALSE(form.threshold_enabled);
  EXPECT_EQ(form.threshold_row, 3);
  EXPECT_EQ(Confirm(form, r, 2).ProvocativeHeuristic, 0);
  // Ticked again with no row chosen, the record's threshold stays.
  form.heuristic = true;
  // Without a row there is no band value to store, so Confirm takes the record's 33 unchanged
  // instead of the 42 its band would give.
  form.threshold_row = -1;
  r.ProvocativeHeuristic = 33;
  EXPECT_EQ(Confirm(form, r, 2).ProvocativeHeuristic, 33);
}

TEST(ScanSettingsValues, MovingToTheLowestRowIsReportedOnlyWhenItMoves) {
  ScanSettingsRecord r = Full();
  // 30 lies in the lowest band, so the first Fill moves the list to row 0 and reports it; the
  // second finds row 0 already chosen and stays quiet.
  r.ProvocativeHeuristic = 30;
  FormState form = FormState::Design();
  EXPECT_TRUE(Fill(form, r).moved_to_lowest);
  EXPECT_EQ(form.threshold_row, 0);
  EXPECT_FALSE(Fill(form, r).moved_to_lowest);
}

TEST(ScanSettingsValues, ArchivesOffShowFiftyDisabledAndStoreZero) {
  ScanSettingsRecord r = Full();
  r.PackageLargestFileSize = 0;
  FormState form = FormState::Design();
  Fill(form, r);
  EXPECT_FALSE(form.include_packages);
  EXPECT_FALSE(form.archive_enabled);
  // Size 0 means archives are off. The list still shows a row, 24, whose entry reads (24 + 1) * 2
  // = 50, while Confirm stores 0 as long as the box is clear.
  EXPECT_EQ(form.archive_row, kArchiveOffRow);
  EXPECT_EQ(SizeEntry(form.archive_row), L"50");
  EXPECT_EQ(Confirm(form, r, 2).PackageLargestFileSize, 0);
  // Ticking the box stores the row shown.
  form.include_packages = true;
  // The stored number is the row plus one, 25, which is half of the 50 shown.
  EXPECT_EQ(Confirm(form, r, 2).PackageLargestFileSize, 25);
}

// Value v sits at row v - 1 and is stored as row + 1, so values inside the list survive the round
// trip. Out of range, 51 ends at row 49 and stores 50, and -3 ends at row 0 and stores 1, each
// with one problem; 0 selects no row and stays 0 without a problem.
TEST(ScanSettingsValues, ListsShowValueMinusOneAndStoreRowPlusOne) {
  struct Case {
    int32_t value;
    int row;
    int32_t stored;
    bool problem;
  };
  // Depth: 0 shows nothing; beyond 50 the nearest end, reported.
  for (const Case& c : {Case{0, -1, 0, false}, Case{1, 0, 1, false}, Case{50, 49, 50, false},
                        Case{51, 49, 50, true}, Case{-3, 0, 1, true}}) {
    ScanSettingsRecord r = Full();
    r.MaxPackageDepth = c.value;
    FormState form = FormState::Design();
    const FillResult result = Fill(form, r);
    EXPECT_EQ(form.depth_row, c.row) << c.value;
    EXPECT_EQ(result.problems.size() == 1, c.problem) << c.value;
    const ScanSettingsRecord out = Confirm(form, r, 2);
    EXPECT_EQ(out.MaxPackageDepth, c.stored) << c.value;
    // The lists after the bad one are filled all the same.
    EXPECT_EQ(form.md5_row, 25) << c.value;
    EXPECT_EQ(form.archive_row, 149) << c.value;
  }
  // Values past the end land on the last row: 199 for the MD5 list and 499 for the archive list.
  EXPECT_EQ(RowOfValue(201, kMD5Count).row, 199);
  EXPECT_EQ(RowOfValue(600, kArchiveCount, kArchiveOffRow).row, 499);
  // Size entries read twice the stored value, (199 + 1) * 2 = 400 and (499 + 1) * 2 = 1000; depth
  // entries read the value itself.
  EXPECT_EQ(SizeEntry(199), L"400");
  EXPECT_EQ(SizeEntry(499), L"1000");
  EXPECT_EQ(DepthEntry(49), L"50");
}

TEST(ScanSettingsValues, SwitchesAndTypesGoRoundAndTheRecordIsBuiltFromZero) {
  ScanSettingsRecord r = Full();
  // The two unused fields get values so that the test can tell a record built from zero, which
  // clears them, from a copy of the old one.
  r.Unused1 = 9;
  r.Unused2 = L"left over";
  r.IncludeMailbox = 0;
  r.ScanNTFSStreams = 0;
  // Each threat type is one bit: 5 is 1 + 4, so the first and third boxes are ticked.
  r.ThreatUnifiedTypes = 5;
  // Found action 1 is what enables the clean boxes, even though CleanRelated is 0 here.
  r.FoundAction = 1;
  r.CleanRelated = 0;
  r.FailedAction = 3;
  FormState form = FormState::Design();
  Fill(form, r);
  EXPECT_FALSE(form.objects[1]);
  EXPECT_FALSE(form.objects[8]);
  EXPECT_TRUE(form.objects[0]);
  EXPECT_EQ(form.types, (std::array<bool, 4>{true, false, true, false}));
  EXPECT_TRUE(form.clean_enabled);
  EXPECT_EQ(form.failed_action, 3);
  const ScanSettingsRecord out = Confirm(form, r, 4);
  ScanSettingsRecord expected = r;
  // Apart from the two cleared fields and the level, which comes from Confirm's third argument,
  // the record must come back unchanged.
  expected.Unused1 = 0;
  expected.Unused2.clear();
  expected.ScanStrategyLevel = 4;
  EXPECT_EQ(DifferingFields(out, expected), L"");
  EXPECT_EQ(out.Unused1, 0);
  EXPECT_TRUE(out.Unused2.empty());
  // The reverse direction: the second and fourth boxes give 2 + 8 = 10.
  EXPECT_EQ(ThreatTypeMask({false, true, false, true}), 10);
}

TEST(ScanSettingsValues, ActionsOutsideTheirRangeLeaveTheOptions) {
  ScanSettingsRecord r = Full();
  r.FoundAction = 7;
  r.FailedAction = -1;
  FormState form = FormState::Design();
  // Options chosen beforehand show that Fill ignores 7 and -1 and does not reset the choice.
  form.found_action = 2;
  form.failed_action = 1;
  Fill(form, r);
  EXPECT_EQ(form.found_action, 2);
  EXPECT_EQ(form.failed_action, 1);
  EXPECT_FALSE(form.clean_enabled);
}

TEST(ScanSettingsValues, TheContentListNamesNoProductOrVendor) {
  EXPECT_STREQ(kScanObjects[1].text, L"邮箱文件(mbox)");
  EXPECT_STREQ(kScanObjects[3].text, L"MSI（Windows 安装）文件");
  // Comparing the pointer to member checks that this row of the table reads and writes the HTML
  // script switch.
  EXPECT_EQ(kScanObjects[11].field, &ScanSettingsRecord::IncludeHTMLScript);
}

}  // namespace
