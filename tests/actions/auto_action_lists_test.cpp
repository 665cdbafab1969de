/*
 * Exercises two lists of automatic actions, one looked up by file path and one by kind, object
 * index and key text. Each test loads first, so the list in memory starts from that test's own
 * store, and then changes it through the public calls. A later load drops the memory copy, which
 * makes the checks after it prove what reached the file. Lookups return the position of the
 * matching rule and hand its action back through the last argument.
 */
#include "actions/auto_action_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "store_test_env.h"

namespace {

class AutoActions : public store_test::StoreTest {};

TEST_F(AutoActions, FileRules) {
  using namespace basFileSystemAutoActions;
  LoadFileSystemAutoActions();
  ASSERT_TRUE(SetFileSystemAutoAction(L"C:\\Temp\\Bad.exe", 3));
  int32_t action = 0;
  EXPECT_EQ(FindFileSystemAutoAction(L"c:\\TEMP\\bad.EXE", action), 0);
  EXPECT_EQ(action, 3);
  // Setting again replaces the action; one rule remains.
  SetFileSystemAutoAction(L"c:\\temp\\bad.exe", 2);
  EXPECT_EQ(FileSystemAutoActions().Count(), 1);
  EXPECT_EQ(FileSystemAutoActions().Items[0].Action, 2);
  // A path with pattern characters still finds its own rule.
  SetFileSystemAutoAction(L"D:\\x[1]#.exe", 4);
  // Must land on the entry made just above. Read purely as a pattern, "[1]" would stand for the
  // single character "1", so the text would miss itself and the count would become 3.
  SetFileSystemAutoAction(L"D:\\x[1]#.exe", 1);
  EXPECT_EQ(FileSystemAutoActions().Count(), 2);
  action = 0;
  EXPECT_EQ(FindFileSystemAutoAction(L"d:\\X[1]#.exe", action), 1);
  EXPECT_EQ(action, 1);
  // Saved and read back.
  LoadFileSystemAutoActions();
  EXPECT_EQ(FileSystemAutoActions().Count(), 2);
  RemoveFileSystemAutoAction(L"C:\\TEMP\\BAD.EXE");
  // A value no rule here uses, so the check below shows that a miss leaves the caller's variable
  // untouched.
  action = 9;
  EXPECT_EQ(FindFileSystemAutoAction(L"c:\\temp\\bad.exe", action), -1);
  EXPECT_EQ(action, 9);
  // No save call precedes this load, so the count of 1 shows that the removal wrote the file
  // itself.
  LoadFileSystemAutoActions();
  EXPECT_EQ(FileSystemAutoActions().Count(), 1);
}

// The editor's exact forms beside a wildcard entry: each row touches only the
// entry of its own text, read back from the saved file.
TEST_F(AutoActions, ExactFormsLeaveTheWildcardEntryAlone) {
  using namespace basFileSystemAutoActions;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::pair<std::wstring, int32_t>> after;
  };
  // The steps build on each other: each starts from the list the previous one left, so their order
  // matters.
  const std::vector<Step> steps = {
      {"an action change of the file's row",
       [] { EXPECT_TRUE(SetExactFileSystemAutoAction(L"C:\\A.EXE", 4, 1)); },
       {{L"c:\\*.exe", 3}, {L"C:\\A.EXE", 4}}},
      {"a file the wildcard matches is added",
       [] { EXPECT_TRUE(SetExactFileSystemAutoAction(L"c:\\b.exe", 2)); },
       {{L"c:\\*.exe", 3}, {L"C:\\A.EXE", 4}, {L"c:\\b.exe", 2}}},
      {"a stale position still finds the text",
       [] {
         // Position 0 holds the wildcard, whose text differs, so the entry is found by its text at
         // position 1 instead.
         EXPECT_TRUE(RemoveExactFileSystemAutoAction(L"c:\\a.exe", 0));
         EXPECT_TRUE(SaveFileSystemAutoActions());
       },
       {{L"c:\\*.exe", 3}, {L"c:\\b.exe", 2}}},
      {"a text no entry has removes nothing",
       [] {
         EXPECT_FALSE(RemoveExactFileSystemAutoAction(L"c:\\zzz.exe"));
         EXPECT_TRUE(SaveFileSystemAutoActions());
       },
       {{L"c:\\*.exe", 3}, {L"c:\\b.exe", 2}}},
  };
  LoadFileSystemAutoActions();
  ASSERT_TRUE(SetExactFileSystemAutoAction(L"c:\\*.exe", 3));
  // Stored in lower case with action 1; the first step then replaces both the spelling and the
  // action.
  ASSERT_TRUE(SetExactFileSystemAutoAction(L"c:\\a.exe", 1));
  for (const Step& step : steps) {
    step.act();
    LoadFileSystemAutoActions();
    std::vector<std::pair<std::wstring, int32_t>> stored;
    for (const auto& r : FileSystemAutoActions().Items) stored.emplace_back(r.Pattern, r.Action);
    EXPECT_EQ(stored, step.after) << step.what;
  }
  // Scans still match by pattern: the wildcard comes first.
  int32_t action = 0;
  // Both "c:\*.exe" (3) and "c:\b.exe" (2) fit this path; the lower position wins, giving 3.
  EXPECT_EQ(FindFileSystemAutoAction(L"C:\\b.exe", action), 0);
  EXPECT_EQ(action, 3);
}

TEST_F(AutoActions, SystemChangeRules) {
  using namespace basSystemChangeAutoActions;
  LoadSystemChangeAutoActions();
  AddSystemChangeAutoAction(0, 5, L"Run\\Evil", L"not stored", 2);
  AddSystemChangeAutoAction(4, 1, L"StartPage", L"", 2);
  int32_t action = 0;
  EXPECT_EQ(FindSystemChangeAutoAction(0, 5, L"run\\evil", action), 0);
  EXPECT_EQ(action, 2);
  action = -7;
  EXPECT_EQ(FindSystemChangeAutoAction(3, 5, L"run\\evil", action), -1);  // other kind
  EXPECT_EQ(FindSystemChangeAutoAction(4, 1, L"StartPage", action), -1);  // kind 4 never fits
  EXPECT_EQ(action, -7);
  EXPECT_TRUE(SetSystemChangeAutoAction(0, 1));
  EXPECT_FALSE(SetSystemChangeAutoAction(-1, 1));
  LoadSystemChangeAutoActions();
  // The kind 4 rule is stored too, so its failed lookup above comes from the matching and not from
  // a refused add.
  ASSERT_EQ(SystemChangeAutoActions().Count(), 2);
  // Refers into the live list, so it is used only before the removal and reload below.
  const auto& r = SystemChangeAutoActions().Items[0];
  EXPECT_EQ(r.Action, 1);
  EXPECT_EQ(r.ObjectIndex, 5);
  EXPECT_EQ(r.Key, L"Run\\Evil");
  EXPECT_TRUE(r.ReservedText.empty());
  EXPECT_TRUE(SystemChangeAutoActions().SavedTime.empty());  // this store leaves it alone
  RemoveSystemChangeAutoAction(0);
  LoadSystemChangeAutoActions();
  EXPECT_EQ(SystemChangeAutoActions().Count(), 1);
}

}  // namespace
