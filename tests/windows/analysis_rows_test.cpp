/*
 * Checks the row helpers of the analysis list on literal values, with no window or file involved:
 * path matching, the highlight rule, kinds, and the choice of rows to report.
 */
#include "windows/analysis/analysis_rows.h"

#include <gtest/gtest.h>

namespace {

using namespace analysis_page;

TEST(AnalysisRows, SamePathInAnotherCaseIsListed) {
  ListedPaths listed;
  listed.Add(L"C:\\Temp\\Tool.EXE");
  EXPECT_TRUE(listed.Contains(L"c:\\temp\\tool.exe"));
  EXPECT_TRUE(listed.Contains(L"C:\\TEMP\\TOOL.EXE"));
  EXPECT_FALSE(listed.Contains(L"C:\\Temp\\Tool.exe.lnk"));
  // Assign replaces the whole set, so the path added earlier is no longer listed.
  listed.Assign({L"D:\\a.dll"});
  EXPECT_FALSE(listed.Contains(L"C:\\Temp\\Tool.EXE"));
  EXPECT_TRUE(listed.Contains(L"d:\\A.DLL"));
  EXPECT_EQ(TrimmedPath(L"  C:\\a b.exe  "), L"C:\\a b.exe");
  EXPECT_EQ(TrimmedPath(L"   "), L"");
}

// Threshold 0 switches highlighting off, so even risk 99 stays unlit; an empty risk stays unlit at
// 55.
TEST(AnalysisRows, HighlightFromTheThresholdOn) {
  struct Case {
    int32_t threshold;
    const wchar_t* risk;
    bool lit;
  } const cases[] = {
      {55, L"55", true}, {55, L"54", false}, {55, L"99", true}, {0, L"99", false},
      {0, L"0", false},  {1, L"0", false},   {1, L"1", true},   {55, L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Highlighted(c.threshold, c.risk), c.lit) << c.threshold << " " << c.risk;
}

TEST(AnalysisRows, KindsAndReportRows) {
  EXPECT_EQ(KindOf(L""), 0);
  EXPECT_EQ(KindOf(L"1"), 1);
  EXPECT_EQ(KindOf(L"0"), 0);
  // The second argument is one extra row, -1 for none; it joins the ticked rows, and a row already
  // ticked appears once.
  EXPECT_EQ(RowsToReport({false, true, false, true}, -1), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(RowsToReport({false, true, false, false}, 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(RowsToReport({true, false}, 0), (std::vector<int32_t>{0}));
  EXPECT_TRUE(RowsToReport({false, false}, -1).empty());
  EXPECT_EQ(FileColumnTitle(0), L"文件 (0)");
  EXPECT_EQ(FileColumnTitle(12), L"文件 (12)");
}

}  // namespace
