// The find rule and the marking of matching rows.
#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "list_rows_table.h"
#include "windows/export/list_marking.h"

namespace {

using namespace basHelper;

TEST(ListMarking, FindRule) {
  struct Case {
    const wchar_t* keyword;
    bool whole;
    const wchar_t* cell;
    bool matches;
  } cases[] = {
      {L"1#", false, L"x12", true},
      {L"1#", false, L"x1a", false},
      {L"A", false, L"cat", true},
      {L"a", false, L"CAT", true},
      {L"c?t", false, L"a cut", true},
      {L"病毒", false, L"发现病毒文件", true},
      {L"病毒", false, L"发现木马", false},
      {L"[", false, L"a[b", true},
      {L"[", false, L"ab", false},
      {L"[z-a]", false, L"abz", false},
      {L"[z-a]", false, L"[z-a]", false},
      {L"[!a]", false, L"aaa", false},
      {L"[!a]", false, L"aba", true},
      {L"[a-c]x", false, L"--bx", true},
      {L"HOSTS", true, L"hosts", true},
      {L"hosts", true, L"hosts.txt", false},
      {L"*", false, L"", true},
      {L"", false, L"anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cKeywordMatcher(c.keyword, c.whole).Matches(c.cell), c.matches)
        << text::ToUtf8(c.keyword) << " in " << text::ToUtf8(c.cell);
  }
}

TEST(ListMarking, MarksMatchingRowsAndChangesOnlyWhatDiffers) {
  TableRows list({L"名称", L"路径"}, {{{L"Alpha", L"x"}, false, false},   // matches, unticked
                                      {{L"elm", L"y"}, true, false},      // no match, ticked
                                      {{L"g", L"C:\\A.exe"}, true, false}, // matches, ticked
                                      {{L"d", L"z"}, false, true}});      // no match, selected
  MarkMatchingItems(list, L"a");
  EXPECT_TRUE(list.ItemChecked(0) && list.ItemSelected(0));
  EXPECT_FALSE(list.ItemChecked(1));
  EXPECT_TRUE(list.ItemChecked(2) && list.ItemSelected(2));
  EXPECT_FALSE(list.ItemChecked(3));
  EXPECT_TRUE(list.ItemSelected(3));  // selection of a row without a match stays
  EXPECT_EQ(list.check_events, (std::vector<int32_t>{0, 1}));

  // Keywords that are no valid pattern end nothing and tick nothing wrongly.
  TableRows brackets({L"t"}, {{{L"a[b"}, false, false}, {{L"zz"}, true, false}});
  MarkMatchingItems(brackets, L"[");
  EXPECT_TRUE(brackets.ItemChecked(0));
  EXPECT_FALSE(brackets.ItemChecked(1));
  MarkMatchingItems(brackets, L"[z-a]");
  EXPECT_FALSE(brackets.ItemChecked(0));
  EXPECT_FALSE(brackets.ItemChecked(1));
}

TEST(ListMarking, FindNextStepsThroughMatchesOfTheChosenColumn) {
  const TableRows list({L"名称", L"路径"}, {{{L"病毒", L"a"}, false, false},
                                            {{L"b", L"病毒样本"}, false, false},
                                            {{L"病毒", L"c"}, false, false}});
  EXPECT_EQ(FindNextMatchingRow(list, -1, 0, L"病毒", false), 0);
  EXPECT_EQ(FindNextMatchingRow(list, 0, 0, L"病毒", false), 1);
  EXPECT_EQ(FindNextMatchingRow(list, 2, 0, L"病毒", false), -1);
  EXPECT_EQ(FindNextMatchingRow(list, -1, 2, L"病毒", false), 1);    // the second column only
  EXPECT_EQ(FindNextMatchingRow(list, -1, 2, L"病毒", true), -1);     // whole cell
  EXPECT_EQ(FindNextMatchingRow(list, -1, 1, L"病毒", true), 0);
  EXPECT_EQ(FindNextMatchingRow(list, -1, 3, L"病毒", false), -1);    // no such column
}

}  // namespace
