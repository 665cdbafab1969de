// The trusted files page's edits of the user exclusion list in memory.
#include "windows/exclude_files/exclude_rules.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::wstring>;

basExcludeFiles::ExcludeList ListOf(const Texts& items) {
  basExcludeFiles::ExcludeList list;
  list.Assign(items);
  return list;
}

TEST(ExcludeRules, AddKeepsCoveringEntriesAndAppendsTheRest) {
  struct Case {
    Texts before, added, after, covered;
  } cases[] = {
      // A folder mask stays when a file under it is added.
      {{L"C:\\t\\*"}, {L"c:\\T\\a.exe"}, {L"C:\\t\\*"}, {L"c:\\T\\a.exe"}},
      // A text added earlier in the batch covers a later equal one.
      {{}, {L"D:\\x.exe", L"d:\\X.EXE", L"  "}, {L"D:\\x.exe"}, {L"d:\\X.EXE"}},
      // A wider mask does not remove the narrower entries it covers.
      {{L"C:\\t\\a.exe"}, {L"C:\\t\\*"}, {L"C:\\t\\a.exe", L"C:\\t\\*"}, {}},
  };
  for (const Case& c : cases) {
    basExcludeFiles::ExcludeList list = ListOf(c.before);
    const exclude_rules::AddOutcome outcome = exclude_rules::AddTexts(list, c.added);
    EXPECT_EQ(list.Items(), c.after);
    EXPECT_EQ(outcome.covered, c.covered);
    EXPECT_EQ(outcome.added, static_cast<int32_t>(c.after.size() - c.before.size()));
  }
}

TEST(ExcludeRules, RemoveTakesEachPositionsOwnEntry) {
  basExcludeFiles::ExcludeList list = ListOf({L"C:\\t\\*", L"B", L"C:\\t\\a.exe", L"D"});
  // Given in sorted-list order, repeated and out of range.
  EXPECT_EQ(exclude_rules::RemoveAt(list, {2, 0, 2, 7, -1}), 2);
  EXPECT_EQ(list.Items(), (Texts{L"B", L"D"}));
  EXPECT_EQ(list.Find(L"C:\\t\\a.exe"), -1);
  // The entry the user chose keeps naming itself; a removed one names none.
  struct Case {
    int32_t current;
    std::vector<int32_t> removed;
    int32_t after;
  } cases[] = {{3, {2, 0, 2, 7, -1}, 1}, {1, {2, 0}, 0}, {2, {2, 0}, -1}, {0, {3}, 0}, {-1, {0}, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(exclude_rules::PositionAfterRemoval(c.current, c.removed), c.after) << c.current;
}

TEST(ExcludeRules, Messages) {
  EXPECT_EQ(exclude_rules::CoveredMessage({L"C:\\a"}), L"信任文件已经存在：C:\\a");
  EXPECT_EQ(exclude_rules::CoveredMessage({L"C:\\a", L"C:\\b"}),
            L"信任文件已经存在：\r\nC:\\a\r\nC:\\b");
  EXPECT_EQ(exclude_rules::ListTitle(0), L"信任文件 (共0)");
}

}  // namespace
