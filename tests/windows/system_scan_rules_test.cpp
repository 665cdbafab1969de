// The system-scan page's window-free rules: the remembered-targets key of
// each target kind, the drive type and fixed targets of each kind, the roots
// of one drive type joined, and the layout table in twips.
#include <gtest/gtest.h>

#include "windows/system_scan/system_scan_rules.h"

namespace {

using system_scan::ArrangeControls;
using system_scan::LayoutInput;
using system_scan::Rect;

// The table goes beyond the known kinds on purpose: 8, -1 and 1000 must fall back to the same key
// as 7, so no input leaves the caller without a key.
TEST(SystemScanRules, EachTargetKindHasItsKeyAndEveryOtherValueTheFoldersKey) {
  const struct {
    int32_t kind;
    const wchar_t* key;
  } table[] = {{0, L"TargetsHarddisks"}, {1, L"TargetsCDRoms"},   {2, L"TargetsRemovables"},
               {3, L"TargetsMyDocs"},    {4, L"TargetsMemory"},   {5, L"TargetsSystem"},
               {6, L"TargetsRegistry"},  {7, L"TargetsFolders"},  {8, L"TargetsFolders"},
               {-1, L"TargetsFolders"},  {1000, L"TargetsFolders"}};
  for (const auto& row : table) EXPECT_EQ(system_scan::GetTargetsKey(row.kind), row.key) << row.kind;
}

TEST(SystemScanRules, DriveKindsNameTheirDriveTypeAndTheOthersTheirFixedTargets) {
  // Kinds and drive types are numbered differently: kind 0 asks for type 3 and kind 2 for type 2.
  // A kind that is not a drive gives 0.
  EXPECT_EQ(system_scan::DriveTypeOfKind(0), 3);
  EXPECT_EQ(system_scan::DriveTypeOfKind(1), 5);
  EXPECT_EQ(system_scan::DriveTypeOfKind(2), 2);
  EXPECT_EQ(system_scan::DriveTypeOfKind(4), 0);
  const std::wstring docs = L"C:\\users\\me\\Documents";
  EXPECT_EQ(system_scan::FixedTargetsOfKind(3, docs, L"x"), docs + L"\\");
  // The backslash is added only when it is missing, so a path that already ends in one is not
  // given a second.
  EXPECT_EQ(system_scan::FixedTargetsOfKind(3, docs + L"\\", L"x"), docs + L"\\");
  EXPECT_EQ(system_scan::FixedTargetsOfKind(4, docs, L"x"), L"/Memory");
  EXPECT_EQ(system_scan::FixedTargetsOfKind(5, docs, L"x"), L"/System");
  EXPECT_EQ(system_scan::FixedTargetsOfKind(6, docs, L"x"), L"/Registry");
  // Kind 7 hands back the given folder list unchanged, and an unknown kind such as 9 gives an
  // empty text.
  EXPECT_EQ(system_scan::FixedTargetsOfKind(7, docs, L"D:\\a\\|/Memory"), L"D:\\a\\|/Memory");
  EXPECT_EQ(system_scan::FixedTargetsOfKind(9, docs, L"x"), L"");
}

TEST(SystemScanRules, RootsOfOneTypeJoinInTheOrderGivenWithoutATrailingBar) {
  const std::vector<std::pair<std::wstring, uint32_t>> roots = {
      {L"A:\\", 2}, {L"C:\\", 3}, {L"D:\\", 3}, {L"E:\\", 5}, {L"Z:\\", 4}};
  // The bar stands between roots only, so a single match has none and no match, or an empty list,
  // gives an empty text.
  EXPECT_EQ(system_scan::JoinRootsOfType(roots, 3), L"C:\\|D:\\");
  EXPECT_EQ(system_scan::JoinRootsOfType(roots, 5), L"E:\\");
  EXPECT_EQ(system_scan::JoinRootsOfType(roots, 6), L"");
  EXPECT_EQ(system_scan::JoinRootsOfType({}, 3), L"");
}

TEST(SystemScanRules, LayoutFollowsTheTableFromTheBottomUp) {
  LayoutInput in;
  in.width = 9300;
  in.height = 5730;
  in.header = {0, 0, 9300, 375};
  in.toolbar_height = 480;
  in.progress_height = 300;
  const auto out = ArrangeControls(in);
  // Worked from the bottom: the toolbar starts at 5230 and the progress bar at 4890.
  EXPECT_EQ(out.toolbar, (Rect{0, 5730 - 480 - 20, 9300, 480}));
  EXPECT_EQ(out.box, (Rect{16, 5730 - 480 - 300 - 60, 300, 300}));
  EXPECT_EQ(out.progress, (Rect{376, out.box.top, 9300 - 120 - 376, 300}));
  // The top is the header's 375 plus 20. The height is 4890 - 60 - 395 = 4435, which the result
  // pane shares.
  EXPECT_EQ(out.tabs, (Rect{40, 395, 2695, out.progress.top - 60 - 395}));
  // The tree sits inside the tabs, 60 in from each side, and is 4435 - 480 = 3955 high.
  EXPECT_EQ(out.tree, (Rect{100, 815, 2575, out.tabs.height - 480}));
  EXPECT_EQ(out.shortcuts, out.tree);
  EXPECT_EQ(out.result, (Rect{2795, 395, 9300 - 60 - 2795, out.tabs.height}));
}

// Plain subtraction would give the result pane a width of 100 - 60 - 2795 = -2755, so sizes have
// to stop at 0. Positions are not checked and may still be negative.
TEST(SystemScanRules, ATinyPageGivesNoNegativeSizes) {
  LayoutInput in;
  in.width = 100;
  in.height = 200;
  in.header = {0, 0, 100, 375};
  in.toolbar_height = 480;
  const auto out = ArrangeControls(in);
  for (const Rect& r : {out.toolbar, out.progress, out.tabs, out.tree, out.result}) {
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
  }
}

}  // namespace
