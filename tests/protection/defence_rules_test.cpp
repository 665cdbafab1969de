// Behaviour defence's rules over files the maker's tool wrote (kvrules
// defence, fixtures/defence_rules.sh), and the held-file list with a
// recording lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "protection/defence_rules.h"
#include "support/test_support.h"

namespace {

namespace pd = basProvocativeDefence;

// Under Wine these tests run in a prefix of their own, without the Z: drive:
// its run copies the fixtures beside the program folder.
std::vector<uint8_t> Fixture(const wchar_t* name) {
  // A copy under this fixed folder wins over the source tree's fixtures, so where the folder
  // exists its files are the ones tested.
  const std::wstring copied = std::wstring(L"C:\\korvanta\\fixtures\\protection\\defence\\") + name;
  if (os::FileExists(copied)) return testing_support::ReadAll(copied);
  return testing_support::ReadAll(testing_support::FixtureDir("protection") + L"defence\\" + name);
}

class DefenceRules : public testing::Test {
 protected:
  // The loaded rules are shared by the whole process; loading empty bytes leaves none, so no test
  // here inherits another's table.
  void TearDown() override { pd::LoadDefenceRulesFrom({}); }
};

TEST_F(DefenceRules, TableOfFoldersAndWildcards) {
  ASSERT_TRUE(pd::LoadDefenceRulesFrom(Fixture(L"table.kpd")));
  EXPECT_EQ(pd::RulesVersion(), L"9.8.7");
  ASSERT_EQ(pd::RuleCount(), 4);
  struct Case {
    const wchar_t* path;
    // The rule is a zero-based index into the file's list, or -1 for no match. The type is what
    // the out parameter must hold afterwards, so a row with -7 checks that a miss leaves the
    // caller's value alone.
    int32_t rule, type;
  } cases[] = {
      {L"C:\\Windows\\System32\\evil.exe", 0, 2},
      {L"c:\\WINDOWS\\system32\\EVIL.EXE", 0, 2},  // any letter case
      {L"C:\\Windows\\System32\\drivers\\evil.exe", -1, -7},  // not a sub-folder
      {L"C:\\Windows\\evil.exe", -1, -7},
      {L"C:\\Guard\\a.exe", 1, 0},
      {L"C:\\GUARD\\sub\\deeper\\a.exe", 1, 0},  // the star covers sub-folders
      {L"C:\\Guard\\Later\\a.exe", 3, 1},        // two rules: the later one
      {L"C:\\Digits\\file7.exe", 2, 3},
      {L"C:\\Digits\\fileX.exe", -1, -7},
      {L"C:\\Digits\\file#.exe", -1, -7},  // "#" is a digit, not itself
      {L"C:\\Sets\\Bx.exe", 2, 3},
      {L"C:\\Sets\\dx.exe", -1, -7},
      {L"C:\\Sets\\dy.exe", 2, 3},
      {L"C:\\Sets\\by.exe", -1, -7},
      {L"C:\\Sets\\[a-c]x.exe", -1, -7},  // "[" opens a list
  };
  for (const Case& c : cases) {
    int32_t type = -7;  // unchanged without a match
    EXPECT_EQ(pd::MatchDefenceRule(c.path, type), c.rule) << text::ToUtf8(c.path);
    EXPECT_EQ(type, c.type) << text::ToUtf8(c.path);
  }
}

TEST_F(DefenceRules, FilesThatDoNotReadWholeGiveNoRules) {
  const std::vector<uint8_t> good = Fixture(L"table.kpd");
  // The file ends with RuleCount and an empty trailer text.
  std::vector<uint8_t> count_above = good;
  // Six bytes from the end lies the low byte of the count. Raising it from 4 to 5 makes the file
  // claim one rule more than its list holds.
  count_above[count_above.size() - 6] = 5;
  // Losing one byte only damages the trailer, after all the rules, yet the whole file must still
  // be refused.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> half(good.begin(), good.begin() + good.size() / 2);
  DefenceRuleFileRecord patterns_above;
  ASSERT_TRUE(pd::ParseRuleFile(good, patterns_above));
  // Here the count of a single rule is raised above its own pattern list, while the file's rule
  // count stays right.
  patterns_above.Rules[2].PatternCount = 4;
  const std::vector<std::vector<uint8_t>> bad = {
      count_above, cut, half, pd::SerializeRuleFile(patterns_above), {}};
  for (size_t i = 0; i < bad.size(); ++i) {
    // Good rules go in before each bad file; otherwise a count of 0 would not show that a failed
    // load also drops the rules loaded earlier.
    ASSERT_TRUE(pd::LoadDefenceRulesFrom(good));
    EXPECT_FALSE(pd::LoadDefenceRulesFrom(bad[i])) << "case " << i;
    EXPECT_EQ(pd::RuleCount(), 0) << "case " << i;
    int32_t type = -7;
    EXPECT_EQ(pd::MatchDefenceRule(L"C:\\Guard\\a.exe", type), -1) << "case " << i;
  }
  // A count below its list uses only the first rules.
  DefenceRuleFileRecord fewer;
  ASSERT_TRUE(pd::ParseRuleFile(good, fewer));
  // Rules 1 and 3 both match the path below. With a count of 2 only indexes 0 and 1 are used, so
  // the answer falls from rule 3 with type 1 to rule 1 with type 0.
  fewer.RuleCount = 2;
  ASSERT_TRUE(pd::LoadDefenceRulesFrom(pd::SerializeRuleFile(fewer)));
  int32_t type = -7;
  EXPECT_EQ(pd::MatchDefenceRule(L"C:\\Guard\\Later\\a.exe", type), 1);
  EXPECT_EQ(type, 0);
}

TEST_F(DefenceRules, PatternsAreStoredEnciphered) {
  DefenceRuleFileRecord record;
  ASSERT_TRUE(pd::ParseRuleFile(Fixture(L"table.kpd"), record));
  ASSERT_EQ(record.Rules.size(), 4u);
  const std::wstring stored = record.Rules[0].Patterns[0].Pattern;
  EXPECT_EQ(stored.find(L"Windows"), std::wstring::npos);
  // The final separator is part of the pattern: without the wildcard flag it names a folder and
  // matches files directly inside it, not those in its sub-folders.
  EXPECT_EQ(pd::DecipherPattern(stored), L"C:\\Windows\\System32\\");
  EXPECT_EQ(record.Rules[0].Patterns[0].IsWildcard, 0);
  // Any value but zero marks a wildcard, so the test does not ask for a particular one.
  EXPECT_NE(record.Rules[1].Patterns[0].IsWildcard, 0);
}

TEST_F(DefenceRules, ShippedRulesExpandTheirFolders) {
  testing_support::TempFolder base;
  const std::wstring old_base = BaseFolder();
  const SystemPathGlobals old_paths = SystemPaths();
  SystemPathGlobals paths = old_paths;
  paths.WindowsFolder = L"D:\\Win\\";
  paths.SystemFolder = L"D:\\Win\\Sys\\";
  paths.TempFolder = L"D:\\Temp\\";
  paths.DownloadedProgramFilesFolder = L"";  // a folder the system lacks
  SetSystemPaths(paths);
  SetBaseFolder(base.path());
  // This has to follow SetBaseFolder, because the data folder is found from the base folder and
  // must exist before the rule file is written.
  os::MakeFolders(DataFolder());
  testing_support::WriteAll(pd::GetRuleFilePath(), Fixture(L"shipped.kpd"));
  pd::LoadDefenceRules();
  // Both globals are put back before the first assertion that could leave the test early. It also
  // shows that folders are expanded while loading: the D: paths below still match after the system
  // paths have changed back.
  SetBaseFolder(old_base);
  SetSystemPaths(old_paths);
  ASSERT_EQ(pd::RuleCount(), 4);
  DefenceRuleFileRecord record;
  ASSERT_TRUE(pd::ParseRuleFile(Fixture(L"shipped.kpd"), record));
  // The file itself keeps the placeholder; only the loaded rules hold D:\Win\.
  EXPECT_EQ(pd::DecipherPattern(record.Rules[2].Patterns[0].Pattern), L"{win}");
  struct Case {
    const wchar_t* path;
    int32_t rule, type;
  } cases[] = {
      {L"D:\\Win\\new.exe", 2, 2},
      {L"d:\\win\\sys\\DRIVERS\\new.sys", 2, 2},
      {L"D:\\Temp\\setup.exe", 0, 0},
      {L"D:\\Temp\\sub\\setup.exe", -1, -7},
      {L"E:\\new.exe", -1, -7},  // the empty folder guards nothing
  };
  for (const Case& c : cases) {
    int32_t type = -7;
    EXPECT_EQ(pd::MatchDefenceRule(c.path, type), c.rule) << text::ToUtf8(c.path);
    EXPECT_EQ(type, c.type) << text::ToUtf8(c.path);
  }
  // Without the file there are no rules.
  SetBaseFolder(base.path() + L"none\\");
  // The four rules from the previous load must go, not linger, when no file is found.
  pd::LoadDefenceRules();
  SetBaseFolder(old_base);
  EXPECT_EQ(pd::RuleCount(), 0);
}

TEST(DefenceNames, LevelsAndActions) {
  EXPECT_EQ(pd::GetDefenceLevelName(0), L"禁用");
  EXPECT_EQ(pd::GetDefenceLevelName(1), L"宽松");
  EXPECT_EQ(pd::GetDefenceLevelName(2), L"严格");
  // An index outside the names gives an empty text, as does action 5 below.
  EXPECT_EQ(pd::GetDefenceLevelName(-1), L"");
  EXPECT_EQ(pd::GetDefenceActionName(0), L"(什么也不做)");
  EXPECT_EQ(pd::GetDefenceActionName(1), L"删除");
  EXPECT_EQ(pd::GetDefenceActionName(3), L"暂时忽略");
  EXPECT_EQ(pd::GetDefenceActionName(4), L"隔离");
  EXPECT_EQ(pd::GetDefenceActionName(5), L"");
}

// Notes each call in order with the path exactly as it was passed, and reports success without
// touching the disk, so the tests can use files that do not exist.
class RecordingLock : public pd::IDefenceFileLock {
 public:
  std::vector<std::wstring> calls;
  bool Lock(const std::wstring& path) override {
    calls.push_back(L"lock " + path);
    return true;
  }
  bool Unlock(const std::wstring& path) override {
    calls.push_back(L"unlock " + path);
    return true;
  }
};

class PendingDefenceList : public testing::Test {
 protected:
  void SetUp() override {
    // The list is shared by the process, and the index checks need it to start empty.
    pd::PendingDefences().Clear();
    pd::SetDefenceFileLock(&lock_);
  }
  void TearDown() override {
    pd::PendingDefences().Clear();
    // The lock is a member of this fixture and dies with it, so the global pointer must let go of
    // it first.
    pd::SetDefenceFileLock(nullptr);
  }
  static PendingFileRef Item(const std::wstring& file) {
    auto item = std::make_shared<cPendingFile>();
    item->File = file;
    // Adding sets the state to 0; starting from 9 lets a test tell an accepted item from a refused
    // one.
    item->State = 9;
    return item;
  }
  RecordingLock lock_;
};

TEST_F(PendingDefenceList, AddingTwiceLocksOnceAndCaseIsIgnored) {
  PendingFileRef first = Item(L"C:\\Tmp\\a.exe");
  ASSERT_TRUE(pd::AddPendingDefence(first, 2));
  EXPECT_EQ(first->State, 0);
  EXPECT_EQ(first->DefenceType, 2);
  EXPECT_EQ(first->Index, 0);
  EXPECT_EQ(first->Result, L"请选择下面的操作");
  PendingFileRef again = Item(L"c:\\TMP\\A.EXE");
  EXPECT_FALSE(pd::AddPendingDefence(again, 1));
  // The same object is refused as well, and its type must stay 2 instead of taking the 1 passed
  // here.
  EXPECT_FALSE(pd::AddPendingDefence(first, 1));
  EXPECT_EQ(again->State, 9);  // unchanged
  EXPECT_EQ(first->DefenceType, 2);
  EXPECT_EQ(lock_.calls, std::vector<std::wstring>{L"lock C:\\Tmp\\a.exe"});
  EXPECT_TRUE(pd::IsPendingDefence(L"C:\\TMP\\a.EXE"));
  EXPECT_EQ(pd::PendingDefences().Count(), 1);

  PendingFileRef second = Item(L"C:\\Tmp\\b.exe");
  ASSERT_TRUE(pd::AddPendingDefence(second, 0));
  EXPECT_EQ(second->Index, 1);
  // Index counts from 0 but Item counts from 1, so the file with index 1 is Item(2).
  EXPECT_EQ(pd::PendingDefences().Item(2), second);

  pd::RemovePendingDefence(L"c:\\tmp\\A.exe");
  EXPECT_FALSE(pd::IsPendingDefence(L"C:\\Tmp\\a.exe"));
  // Removal closes the gap: the second file moves from position 2 to position 1.
  EXPECT_EQ(pd::PendingDefences().Item(1), second);
  // The unlock receives the caller's spelling of the path, not the one stored when the file was
  // locked.
  EXPECT_EQ(lock_.calls.back(), L"unlock c:\\tmp\\A.exe");
  // Removing what is not held only unlocks.
  pd::RemovePendingDefence(L"C:\\Tmp\\none.exe");
  EXPECT_EQ(pd::PendingDefences().Count(), 1);
}

}  // namespace
